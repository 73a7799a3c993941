// Forward 8 x 8 transform used by the encoder's INTRA and INTER codings: the
// Arai-Agui-Nakajima fast DCT in fixed point with 11 fractional bits. Outputs
// keep the transform's own scale factors (the quantiser reciprocals absorb
// them); a flat block of value x gives 16384 * x at index 0.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fw {

// Transforms 64 samples or differences (index 8 * row + column, each within
// -255..255) into `out`. Rows first, then columns. Uses the fastest kernel
// this processor runs; every kernel gives the same result.
void fdct(const int16_t in[64], int32_t out[64]);

// Transform of an 8 x 8 block of samples.
void fdct_intra(const uint8_t* src, ptrdiff_t stride, int32_t out[64]);

// Transform of the difference source - reference of two 8 x 8 blocks.
void fdct_inter(const uint8_t* src, ptrdiff_t src_stride, const uint8_t* ref,
                ptrdiff_t ref_stride, int32_t out[64]);

using FdctFn = void (*)(const int16_t in[64], int32_t out[64]);

// The plain reference and the SSE4.1 kernel (null when not supported).
void fdct_reference(const int16_t in[64], int32_t out[64]);
FdctFn fdct_sse41_kernel();
void fdct_sse41(const int16_t in[64], int32_t out[64]);

}  // namespace fw
