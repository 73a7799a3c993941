// Encoder-side quantiser: transform outputs to the 16-bit coefficients that the
// coefficient data carries.
#pragma once

#include <cstdint>

namespace fw {

// c[i] = (F[i] * recip[i] + 2^29 - 1) >> 30 with a 64-bit product, kept as the
// low 16 bits. `recip` is a row of QuantTables::intra_recip or inter_recip.
// Uses the fastest kernel this processor runs; every kernel gives the same
// result for any input.
void quantise(const int32_t F[64], const int32_t recip[64], int16_t c[64]);

using QuantiseFn = void (*)(const int32_t F[64], const int32_t recip[64], int16_t c[64]);

// The plain reference and the SSE4.1 kernel (null when not supported).
void quantise_reference(const int32_t F[64], const int32_t recip[64], int16_t c[64]);
QuantiseFn quantise_sse41_kernel();
void quantise_sse41(const int32_t F[64], const int32_t recip[64], int16_t c[64]);

}  // namespace fw
