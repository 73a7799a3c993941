// Setting up the state of one sound track from its descriptor: the format
// word of the file's track table, the interleaving amounts and the track's
// audio encoder. Shared by encoder sessions and the track mixer.
#pragma once

#include <cstdint>

#include "common/format/orvo_format.h"
#include "orvomake/core/track_state.h"

namespace fw {

// The numeric fields of a track descriptor (the fill callback is the
// caller's business).
struct AudioTrackParams {
    uint32_t id = 0;
    uint32_t rate = 0;      // Hz, 1..65535
    uint32_t bits = 16;     // 16: the track is marked 16-bit; anything else 8-bit
    uint32_t channels = 1;  // 2: stereo; anything else mono
    uint32_t quality = 0;   // below 100: DCT variant; level = quality mod 100
};

// Whether a track with this sample rate can be written: the rate must fit
// the low 16 bits of the format word and be non-zero.
constexpr bool AudioTrackRateValid(uint32_t rate) { return rate >= 1 && rate <= 0xFFFF; }

uint32_t AudioTrackFormatWord(const AudioTrackParams& p);

enum class AudioTrackSetupResult {
    kOk,
    kBadTrack,
    kOutOfMemory,
    kTooLong,  // the sound the frame rate and frame count ask for cannot fit in a file
};

// The fewest bytes `decoded_bytes` of sound can be coded in: every block
// carries at least its two coded floats, its band scales and one run per
// transform, however quiet it is.
uint64_t AudioLeastCodedBytes(uint32_t rate, uint32_t channels, bool dct, uint64_t decoded_bytes);

// Fills `track` (descriptor fields, table entries, amounts) for a file of
// `frames` frames at rate_num / rate_den frames per second, and opens its
// audio encoder. The descriptor's fill callback and user data are left as
// `track.desc` had them. A track whose sound could not be coded within the
// 4 GiB a file can address is refused before any work is done (a damaged or
// absurd frame rate would otherwise have the writer code silence until the
// file is full). On failure nothing needs releasing.
AudioTrackSetupResult AudioTrackSetup(TrackState& track, const AudioTrackParams& p, uint32_t frames,
                                      uint32_t rate_num, uint32_t rate_den);

// Releases the track's audio encoder (nothing when none is open).
void AudioTrackEncoderRelease(TrackState& track);

}  // namespace fw
