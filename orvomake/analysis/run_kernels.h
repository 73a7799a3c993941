// Kernels of the RUN analysis, each with a plain reference.
#pragma once

#include <cstdint>

namespace fw {

struct RunKernels {
    // The run pattern whose path over `block` (64 samples, row by row) has the
    // smallest sum of |step| plus number of non-zero steps (ties: lower p).
    uint32_t (*choose_pattern)(const uint8_t block[64]);
    // Median of v[0 .. n), 1 <= n <= 16: the middle value, or for an even count
    // the mean of the two middle values rounded down. 16 bytes from v must be
    // readable (the bytes past n are ignored).
    uint8_t (*median16)(const uint8_t* v, uint32_t n);
    const char* name;
};

// The plain median (reads only v[0 .. n)).
uint8_t median16_c(const uint8_t* v, uint32_t n);

// Fills the table for a flag word (common/cpu/cpu.h); the tables are filled at
// start-up and never change.
void run_init(RunKernels& kernels, uint32_t flags);
void run_init_sse41(RunKernels& kernels);  // run_kernels_sse41.cpp

// The kernels for the flags in effect, and for a flag word (cut to what the
// processor runs; run_kernels_at(0) is the plain reference).
const RunKernels& run_kernels();
const RunKernels& run_kernels_at(uint32_t flags);

}  // namespace fw
