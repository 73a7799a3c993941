// Forward 8 x 8 transform used by the encoder's INTRA and INTER codings: the
// Arai-Agui-Nakajima fast DCT in fixed point with 11 fractional bits. Outputs
// keep the transform's own scale factors (the quantiser reciprocals absorb
// them); a flat block of value x gives 16384 * x at index 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/plane/plane_dsp.h"

namespace fw {

// Transforms 64 samples or differences (index 8 * row + column, each within
// -255..255) into `out`. Rows first, then columns. Uses the kernel of
// plane_dsp(); every kernel gives the same result.
inline void fdct(const int16_t in[64], int32_t out[64]) { plane_dsp().fdct(in, out); }

// Transform of an 8 x 8 block of samples.
void fdct_intra(const uint8_t* src, ptrdiff_t stride, int32_t out[64]);

// Transform of the difference source - reference of two 8 x 8 blocks.
void fdct_inter(const uint8_t* src, ptrdiff_t src_stride, const uint8_t* ref, ptrdiff_t ref_stride,
                int32_t out[64]);

// The plain reference and the SSE4.1 kernel.
void fdct_reference(const int16_t in[64], int32_t out[64]);
void fdct_sse41(const int16_t in[64], int32_t out[64]);

}  // namespace fw
