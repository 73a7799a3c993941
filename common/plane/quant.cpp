#include "common/plane/quant.h"

namespace fw {

void dequantise_reference(const int16_t c[64], const int32_t step[64], int32_t out[64]) {
    for (int i = 0; i < 64; ++i) {
        // Unsigned multiply: the 32-bit wrap is defined behaviour.
        const uint32_t product = static_cast<uint32_t>(c[i]) * static_cast<uint32_t>(step[i]);
        out[i] = static_cast<int32_t>(product) >> 11;
    }
}

}  // namespace fw
