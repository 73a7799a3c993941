// Encoder-side quantiser: transform outputs to the 16-bit coefficients that the
// coefficient data carries.
#pragma once

#include <cstdint>

namespace fw {

// c[i] = (F[i] * recip[i] + 2^29 - 1) >> 30 with a 64-bit product, kept as the
// low 16 bits. `recip` is a row of QuantTables::intra_recip or inter_recip.
void quantise(const int32_t F[64], const int32_t recip[64], int16_t c[64]);

}  // namespace fw
