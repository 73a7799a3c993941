// 29-bit coded floats of the transform audio bitstream.
#include "common/audio/audio_float29.h"

#include <bit>
#include <cmath>

#include "common/audio/audio_round.h"
#include "common/audio/audio_tables.h"

namespace fw {

float audio_float29_decode(uint32_t code) {
    const uint32_t e = code & 31u;
    const uint32_t m = (code >> 5) & 0x7FFFFFu;
    const float v = static_cast<float>(m) * kAudioFloatExpScale[e];
    return (code >> 28) & 1u ? -v : v;
}

uint32_t audio_float29_encode(float x) {
    constexpr float kLargest = 8388607.0f;  // 2^23 - 1
    float a = std::fabs(x);
    if (!(a < kLargest)) a = std::isnan(a) ? 0.0f : kLargest;
    const auto u = static_cast<uint32_t>(round_half_even(a));
    const uint32_t e = static_cast<uint32_t>(std::bit_width(u));
    // |x| < 2^e - 1/2 keeps the scaled mantissa below 2^23 even after rounding.
    const auto m = static_cast<uint32_t>(round_half_even(std::ldexp(a, 23 - static_cast<int>(e))));
    const uint32_t sign = x < 0.0f ? 1u : 0u;
    return e | (m & 0x7FFFFFu) << 5 | sign << 28;
}

}  // namespace fw
