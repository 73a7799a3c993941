// Per-track state of a sound track being written.
#include "orvomake/container/audio_track_setup.h"

#include <utility>
#include "common/audio/audio_layout.h"
#include "common/audio/encoder.h"

#include "orvomake/container/audio_timing.h"

namespace fw {
namespace {

// Offsets in a file are 32 bits wide.
constexpr uint64_t kFileLimit = 0xFFFFFFFFull;

}  // namespace

// Counts whole blocks, each advancing by block_bytes minus overlap_bytes, and multiplies by the
// fewest bytes a block can be coded in. When audio_layout rejects the rate or channel count the
// result is 0.
uint64_t AudioLeastCodedBytes(uint32_t rate, uint32_t channels, bool dct, uint64_t decoded_bytes) {
    AudioLayout l;
    if (!audio_layout(rate, channels, dct, BandStart::kEncoder, l)) return 0;
    const uint64_t per_block = l.block_bytes - l.overlap_bytes;
    // This is a ceiling division, so a partial last block counts as a whole one. For example, a
    // per_block of 1000 with 2500 decoded bytes gives 2 + 1 = 3 blocks.
    const uint64_t blocks = decoded_bytes / per_block + (decoded_bytes % per_block != 0);
    // Two 29-bit floats, 8 bits per band scale and a run of at least 5 bits
    // per transform; 2 leading bits for the DCT variant; whole 32-bit words.
    const uint64_t bits = (dct ? 2u : 0u) + uint64_t{l.transforms} * (58 + 8 * l.band_count + 5);
    // Rounds the bits up to whole 32-bit words, counted in bytes. For example, 70 bits gives (70 +
    // 31) / 32 = 3 words, which is 12 bytes.
    const uint64_t bytes = (bits + 31) / 32 * 4;
    // Saturates instead of wrapping, so a huge block count still compares above kFileLimit in
    // AudioTrackSetup.
    return blocks > UINT64_MAX / bytes ? UINT64_MAX : blocks * bytes;
}

// The rate sits in the masked low bits and the flags are ORed above it. Quality 99 selects the DCT
// flag and quality 100 or more selects RDFT, the same test AudioTrackSetup uses for `dct`.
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
    // Any channel count other than 2 is coded as mono, matching the stereo flag of the format
    // word.
    const uint32_t channels = p.channels == 2 ? 2 : 1;
    const bool dct = p.quality < 100;
    const uint32_t bytes_per_second = AudioBytesPerSecond(p.rate, channels);
    const uint64_t total = AudioTrackTotal(bytes_per_second, frames, rate_num, rate_den);
    // The size check comes before the encoder is opened, so a kTooLong or kBadTrack return leaves
    // `track` untouched and nothing to release.
    if (AudioLeastCodedBytes(p.rate, channels, dct, total) > kFileLimit)
        return AudioTrackSetupResult::kTooLong;
    AudioEncoderPtr encoder = audio_encoder_open(p.rate, channels, dct);
    if (!encoder) return AudioTrackSetupResult::kOutOfMemory;

    // The track is written only after every check and the encoder open have succeeded. Fields not
    // assigned here, such as the fill callback, keep their values.
    track.desc.id = p.id;
    track.desc.rate = p.rate;
    track.desc.bits = p.bits;
    track.desc.channels = p.channels;
    track.desc.quality = p.quality;
    track.table.max_decoded = 0;
    track.table.format = AudioTrackFormatWord(p);
    track.table.id = p.id;
    track.bytes_per_second = bytes_per_second;
    // For example, 44100 bytes per second gives 44100 * 3 / 4 = 33075.
    track.three_quarters = track.bytes_per_second * 3 / 4;
    track.remaining = total;
    track.produced = 0;
    // The level is the same for either variant. For example, quality 40 gives DCT at level 40, and
    // quality 150 gives RDFT at level 50.
    track.level = p.quality % 100;
    track.encoder = std::move(encoder);
    // Restores the estimate seeds to the same values a default TrackState starts with, so a reused
    // track begins a fresh estimate.
    track.delivered_bytes = 45;
    track.compressed_bytes = 10;
    return AudioTrackSetupResult::kOk;
}

void AudioTrackEncoderRelease(TrackState& track) { track.encoder.reset(); }

}  // namespace fw
