// Dequantisation of coefficient data ahead of the inverse transform.
#pragma once

#include <cstdint>

namespace fw {

// out[i] = (c[i] * step[i]) >> 11, the product taken in 32 bits (it wraps on
// hostile coefficients; valid streams stay far below). `step` is a row of
// QuantTables::intra or inter.
void dequantise(const int16_t c[64], const int32_t step[64], int32_t out[64]);

}  // namespace fw
