// Rounding helpers of the transform audio codec.
#pragma once

#include <cmath>
#include <cstdint>

#include <xmmintrin.h>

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
    v = v >= -32768.0f ? v : -32768.0f;
    v = v <= 32767.0f ? v : 32767.0f;
    // The conversion rounds in the current mode, which is to nearest (ties to
    // even), like lrint, without a library call.
    return static_cast<int16_t>(_mm_cvtss_si32(_mm_set_ss(v)));
}

}  // namespace fw
