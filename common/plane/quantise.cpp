#include "common/plane/quantise.h"

namespace fw {

void quantise_reference(const int32_t F[64], const int32_t recip[64], int16_t c[64]) {
    constexpr int64_t kBias = (int64_t{1} << 29) - 1;
    for (int i = 0; i < 64; ++i)
        c[i] = static_cast<int16_t>((int64_t{F[i]} * recip[i] + kBias) >> 30);
}

QuantiseFn quantise_sse41_kernel() {
    return __builtin_cpu_supports("sse4.1") ? quantise_sse41 : nullptr;
}

void quantise(const int32_t F[64], const int32_t recip[64], int16_t c[64]) {
    static const QuantiseFn kernel = [] {
        const QuantiseFn k = quantise_sse41_kernel();
        return k ? k : quantise_reference;
    }();
    kernel(F, recip, c);
}

}  // namespace fw
