// Per-track state of a sound track being written.
#include "orvomake/container/audio_track_setup.h"

#include "common/audio/encoder.h"
#include "orvomake/container/audio_timing.h"

namespace fw {

uint32_t AudioTrackFormatWord(const AudioTrackParams& p) {
    uint32_t format = p.rate & kOrvoTrackRateMask;
    if (p.bits == 16) format |= kOrvoTrack16Bit;
    if (p.channels == 2) format |= kOrvoTrackStereo;
    format |= p.quality < 100 ? kOrvoTrackDct : kOrvoTrackRdft;
    return format;
}

AudioTrackSetupResult AudioTrackSetup(TrackState& track, const AudioTrackParams& p, uint32_t frames,
                                      uint32_t rate_num, uint32_t rate_den) {
    if (!AudioTrackRateValid(p.rate)) return AudioTrackSetupResult::kBadTrack;
    const uint32_t channels = p.channels == 2 ? 2 : 1;
    const bool dct = p.quality < 100;
    OrvoAudioEncoder* encoder = OrvoAudioEncoderOpen(p.rate, channels, dct ? 1 : 0);
    if (!encoder) return AudioTrackSetupResult::kOutOfMemory;

    track.desc.id = p.id;
    track.desc.rate = p.rate;
    track.desc.bits = p.bits;
    track.desc.channels = p.channels;
    track.desc.quality = p.quality;
    track.table.max_decoded = 0;
    track.table.format = AudioTrackFormatWord(p);
    track.table.id = p.id;
    track.bytes_per_second = AudioBytesPerSecond(p.rate, channels);
    track.three_quarters = track.bytes_per_second * 3 / 4;
    track.remaining = AudioTrackTotal(track.bytes_per_second, frames, rate_num, rate_den);
    track.produced = 0;
    track.level = p.quality % 100;
    track.encoder = encoder;
    track.delivered_bytes = 45;
    track.compressed_bytes = 10;
    return AudioTrackSetupResult::kOk;
}

void AudioTrackEncoderRelease(TrackState& track) {
    OrvoAudioEncoderClose(static_cast<OrvoAudioEncoder*>(track.encoder));
    track.encoder = nullptr;
}

}  // namespace fw
