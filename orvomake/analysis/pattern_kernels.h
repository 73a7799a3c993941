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

// Fills the table for a flag word (common/cpu/cpu.h); the tables are filled at
// start-up and never change.
void pattern_init(PatternKernels& kernels, uint32_t flags);
void pattern_init_sse41(PatternKernels& kernels);  // pattern_kernels_sse41.cpp

// The kernels for the flags in effect, and for a flag word (cut to what the
// processor runs; pattern_kernels_at(0) is the plain reference).
const PatternKernels& pattern_kernels();
const PatternKernels& pattern_kernels_at(uint32_t flags);

// The two colors of a PATTERN block from its 64 samples sorted ascending:
// every split where the sorted value changes is tried in increasing order,
// with the median of each part as its color (for an even count the mean of the
// two middle values, rounded down); a split whose color pair equals the
// previous split's is not evaluated again. The split with the smallest
// split_cost wins (ties: the first), and a cost of 0 ends the search. Returns
// false when all samples are equal.
bool pattern_choose_colors(const uint8_t sorted[64], uint8_t& lower, uint8_t& upper,
                           const PatternKernels& kernels = pattern_kernels());

}  // namespace fw
