// Block and band layout of a transform audio track, derived from its sample
// rate, channel count and variant.
//
// DCT variant: each channel has its own cosine transform of L coefficients.
// RDFT variant: the interleaved samples of all channels share one real Fourier
// transform of L * C coefficients. Bands are counted in spectral bins; bin k
// owns coefficients 2k and 2k + 1.
#pragma once

#include <cstdint>

#include "common/audio/audio_tables.h"

namespace fw {

inline constexpr uint32_t kAudioMaxBands = kAudioCritCount;
inline constexpr uint32_t kAudioMaxTransform = 4096;  // 2048 samples x 2 channels (RDFT)
inline constexpr uint32_t kAudioMaxRate = 65535;

struct AudioLayout {
    uint32_t rate = 0;
    uint32_t channels = 0;
    bool dct = false;
    uint32_t frame_length = 0;                // L, samples per channel in a block
    uint32_t n = 0;                           // transform length
    uint32_t transforms = 0;                  // transforms per block
    uint32_t block_bytes = 0;                 // 2 * L * C
    uint32_t overlap_bytes = 0;               // block_bytes / 16
    uint32_t effective_rate = 0;              // R for DCT, R * C for RDFT
    uint32_t half_rate = 0;                   // (effective_rate + 1) / 2
    uint32_t band_count = 0;                  // nb
    uint32_t bands[kAudioMaxBands + 1] = {};  // band starts in bins; bands[nb] = n / 2
};

// Which first band start to use: the decoder starts band 0 at bin 1 at the
// earliest (bin 0 is coded apart), the encoder's analysis at bin 0.
enum class BandStart { kDecoder, kEncoder };

// Samples per channel in a block for a sample rate.
uint32_t audio_frame_length(uint32_t rate);

// Fills `layout` for a track. Returns false for a channel count other than 1
// or 2 or a rate above 65535, which no track can carry.
bool audio_layout(uint32_t rate, uint32_t channels, bool dct, BandStart start, AudioLayout& layout);

}  // namespace fw
