// Rounding helpers of the transform audio codec.
#pragma once

#include <cmath>
#include <cstdint>

namespace fw {

// Nearest integer, ties to even (the default floating-point rounding mode).
inline float round_half_even(float x) { return std::nearbyint(x); }
inline double round_half_even(double x) { return std::nearbyint(x); }

// Nearest integer, ties away from zero.
inline float round_half_away(float x) {
    const float r = std::floor(std::fabs(x) + 0.5f);
    return x < 0.0f ? -r : r;
}

// One output sample: nearest integer (ties to even) clamped to 16 bits. NaN
// cannot arise from a bounded bitstream but still maps into range.
inline int16_t audio_sample_from_float(float v) {
    if (!(v >= -32768.0f)) return -32768;
    if (v >= 32767.0f) return 32767;
    return static_cast<int16_t>(std::lrint(v));
}

}  // namespace fw
