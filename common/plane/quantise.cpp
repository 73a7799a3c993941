/*
 * Plain quantiser the SIMD kernels must match: 64-bit product plus bias, shifted right 30,
 * truncated to 16 bits.
 */
#include "common/plane/quantise.h"

namespace fw {

void quantise_reference(const int32_t F[64], const int32_t recip[64], int16_t c[64]) {
    constexpr int64_t kBias = (int64_t{1} << 29) - 1;
    for (int i = 0; i < 64; ++i) c[i] = static_cast<int16_t>((int64_t{F[i]} * recip[i] + kBias) >> 30);
}

}  // namespace fw
