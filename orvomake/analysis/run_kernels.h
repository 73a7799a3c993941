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

const RunKernels& run_kernels_c();
const RunKernels* run_kernels_sse41();  // null without SSE4.1
const RunKernels& run_kernels();

}  // namespace fw
