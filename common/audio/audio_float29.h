// The 29-bit coded floats that carry coefficients 0 and 1 of each transform:
// bits 0-4 exponent e, bits 5-27 mantissa m, bit 28 sign (1 = negative).
// Value = m * 2^(e - 23); exponents 24..31 stand for 0.
#pragma once

#include <cstdint>

namespace fw {

inline constexpr int kAudioFloatBits = 29;

float audio_float29_decode(uint32_t code);

// Codes x: e is the number of significant bits of |x| rounded to an integer,
// the mantissa |x| * 2^(23 - e) rounded (ties to even). Magnitudes that do not
// fit (2^23 - 0.5 and above) are coded as the largest value, NaN as 0.
uint32_t audio_float29_encode(float x);

}  // namespace fw
