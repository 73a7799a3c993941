// Plain PATTERN kernels and the run-time choice.
#include "orvomake/analysis/pattern_kernels.h"

#include <cstdlib>

namespace fw {

namespace {

uint32_t split_cost_c(const uint8_t s[64], uint32_t split, uint8_t lower, uint8_t upper) {
    uint32_t cost = 0;
    for (uint32_t k = 0; k < 64; ++k) cost += static_cast<uint32_t>(std::abs((k < split ? lower : upper) - s[k]));
    return cost;
}

uint32_t two_color_map_c(const uint8_t block[64], uint8_t first, uint8_t second, uint8_t out[64]) {
    uint32_t err = 0;
    for (int i = 0; i < 64; ++i) {
        const int d0 = std::abs(block[i] - first), d1 = std::abs(block[i] - second);
        out[i] = d0 < d1 ? first : second;
        err += static_cast<uint32_t>(d0 < d1 ? d0 : d1);
    }
    return err;
}

const PatternKernels kPatternC = {split_cost_c, two_color_map_c, "c"};

}  // namespace

const PatternKernels& pattern_kernels_c() { return kPatternC; }

const PatternKernels& pattern_kernels() {
    static const PatternKernels* chosen = [] {
        const PatternKernels* k = pattern_kernels_sse41();
        return k ? k : &kPatternC;
    }();
    return *chosen;
}

}  // namespace fw
