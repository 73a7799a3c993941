// Quantiser tables of the plane bitstream: the dequantisation steps used by the
// decoder and the encoder's reconstruction, and the reciprocals the encoder's
// quantiser multiplies by.
#pragma once

#include <cstdint>

namespace fw {

inline constexpr int kQuantisers = 16;

struct QuantTables {
    // Dequantisation steps, 16 fractional bits over the inverse transform's
    // scale: a coefficient c at block index i becomes (c * step) >> 11.
    int32_t intra[kQuantisers][64];
    int32_t inter[kQuantisers][64];
    // Reciprocals 2^35 / step used by the forward quantiser.
    int32_t intra_recip[kQuantisers][64];
    int32_t inter_recip[kQuantisers][64];
};

// The tables, built once on first use (safe to call from any thread).
const QuantTables& quant_tables();

// Scale factor of quantiser q, times 6 so that every factor is an integer.
extern const int32_t kQuantScaleTimes6[kQuantisers];
// Weight matrices, row by row (index 8 * v + u).
extern const uint8_t kIntraWeights[64];
extern const uint8_t kInterWeights[64];

}  // namespace fw
