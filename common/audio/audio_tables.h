// Constant tables of the transform audio codec, shared by its decoder and encoder.
#pragma once

#include <cstdint>

namespace fw {

// Critical-band edge frequencies in Hz; the first edge is 0.
inline constexpr int kAudioCritCount = 25;
extern const uint32_t kAudioCritFreq[kAudioCritCount];

// Run lengths selectable by a 4-bit run code, in groups of 8 coefficients.
extern const uint8_t kAudioRunLength[16];

// Band scale: entry i is 10^(0.0664 * i), a step of 0.664 dB of power.
extern const float kAudioBandScale[256];

// Exponent scale of the 29-bit coded floats: 2^(e - 23) for e < 24, then 0.
extern const float kAudioFloatExpScale[32];

// Spreading of masking energy from one band onto its neighbours, indexed by
// (target band - masking band) + kAudioSpreadOffset; outside the table it is 0.
inline constexpr int kAudioSpreadOffset = 3;
inline constexpr int kAudioSpreadCount = 11;
extern const float kAudioSpread[kAudioSpreadCount];

inline float audio_spread(int distance) {
    const int i = distance + kAudioSpreadOffset;
    return i >= 0 && i < kAudioSpreadCount ? kAudioSpread[i] : 0.0f;
}

}  // namespace fw
