// Dequantisation of coefficient data ahead of the inverse transform.
#pragma once

#include <cstdint>

#include "common/plane/plane_dsp.h"

namespace fw {

// out[i] = (c[i] * step[i]) >> 11, the product taken in 32 bits (it wraps on
// hostile coefficients; valid streams stay far below). `step` is a row of
// QuantTables::intra or inter. Uses the kernel of plane_dsp(); every kernel
// gives the same result for any input.
inline void dequantise(const int16_t c[64], const int32_t step[64], int32_t out[64]) {
    plane_dsp().dequantise(c, step, out);
}

// The plain reference and the SSE4.1 kernel.
void dequantise_reference(const int16_t c[64], const int32_t step[64], int32_t out[64]);
void dequantise_sse41(const int16_t c[64], const int32_t step[64], int32_t out[64]);

}  // namespace fw
