// Dequantisation of coefficient data ahead of the inverse transform.
#pragma once

#include <cstdint>

namespace fw {

// out[i] = (c[i] * step[i]) >> 11, the product taken in 32 bits (it wraps on
// hostile coefficients; valid streams stay far below). `step` is a row of
// QuantTables::intra or inter. Uses the fastest kernel this processor runs;
// every kernel gives the same result for any input.
void dequantise(const int16_t c[64], const int32_t step[64], int32_t out[64]);

using DequantiseFn = void (*)(const int16_t c[64], const int32_t step[64], int32_t out[64]);

// The plain reference and the SSE4.1 kernel (null when not supported).
void dequantise_reference(const int16_t c[64], const int32_t step[64], int32_t out[64]);
DequantiseFn dequantise_sse41_kernel();
void dequantise_sse41(const int16_t c[64], const int32_t step[64], int32_t out[64]);

}  // namespace fw
