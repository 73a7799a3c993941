// Encoder-side quantiser: transform outputs to the 16-bit coefficients that the
// coefficient data carries.
#pragma once

#include <cstdint>

#include "common/plane/plane_dsp.h"

namespace fw {

// c[i] = (F[i] * recip[i] + 2^29 - 1) >> 30 with a 64-bit product, kept as the
// low 16 bits. `recip` is a row of QuantTables::intra_recip or inter_recip.
// Uses the kernel of plane_dsp(); every kernel gives the same result for any
// input.
inline void quantise(const int32_t F[64], const int32_t recip[64], int16_t c[64]) {
    plane_dsp().quantise(F, recip, c);
}

// The plain reference, the SSE4.1 and the AVX2 kernels.
void quantise_reference(const int32_t F[64], const int32_t recip[64], int16_t c[64]);
void quantise_sse41(const int32_t F[64], const int32_t recip[64], int16_t c[64]);
void quantise_avx2(const int32_t F[64], const int32_t recip[64], int16_t c[64]);

}  // namespace fw
