// Kernels of the two-color (PATTERN) analysis, each with a plain reference.
#pragma once

#include <cstdint>

namespace fw {

struct PatternKernels {
    // Sum of |lower - s[k]| over k < split plus |upper - s[k]| over k >= split.
    uint32_t (*split_cost)(const uint8_t s[64], uint32_t split, uint8_t lower, uint8_t upper);
    // Gives each sample the nearer of the two colors (a tie goes to `second`),
    // stores the colors in `out` and returns the SAD between `block` and `out`.
    uint32_t (*two_color_map)(const uint8_t block[64], uint8_t first, uint8_t second, uint8_t out[64]);
    const char* name;
};

const PatternKernels& pattern_kernels_c();
const PatternKernels* pattern_kernels_sse41();  // null without SSE4.1
const PatternKernels& pattern_kernels();

}  // namespace fw
