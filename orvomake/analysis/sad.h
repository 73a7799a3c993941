// Sums of absolute differences on 8 x 8 blocks, the error measure of the block
// analysis. Each kernel has a plain reference; the faster versions give exactly
// the same results. The tables are filled at start-up and never change: any
// thread may use them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fw {

// Best offset found by a motion scan.
struct MotionScan {
    int8_t x;
    int8_t y;
    uint32_t sad;
};

struct SadKernels {
    // SAD of two 8 x 8 blocks summed row by row. As soon as the running sum
    // after a row exceeds `limit` the rest is skipped and that partial sum is
    // returned; so the result is the full SAD whenever it is <= limit and some
    // value > limit otherwise.
    uint32_t (*sad8x8_limit)(const uint8_t* a, ptrdiff_t a_stride, const uint8_t* b, ptrdiff_t b_stride,
                             uint32_t limit);
    // SAD of two 8 x 8 blocks stored as 64 consecutive samples.
    uint32_t (*sad64)(const uint8_t* a, const uint8_t* b);
    // SAD between an 8 x 8 block enlarged 2x (each sample covering a 2 x 2
    // square) and a 16 x 16 area stored as 256 consecutive samples.
    uint32_t (*sad_enlarged)(const uint8_t* small64, const uint8_t* area256);
    // The motion search loop: visits the offsets ys[j] x xs[i] row by row
    // (j outer), comparing the 8 x 8 `block` with the reference block at
    // origin + y * ref_stride + x; keeps the first offset with the smallest
    // SAD and stops at the first SAD of 0 whose x is a multiple of 4. Every
    // offset visited must lie inside the reference plane.
    MotionScan (*motion_scan)(const uint8_t* block, ptrdiff_t block_stride, const uint8_t* origin,
                              ptrdiff_t ref_stride, const int8_t* xs, uint32_t nx, const int8_t* ys,
                              uint32_t ny);
    const char* name;
};

// Fills the table for a flag word (common/cpu/cpu.h): the plain kernels, then
// those of each instruction set the flags allow.
void sad_init(SadKernels& kernels, uint32_t flags);
void sad_init_sse41(SadKernels& kernels);  // sad_sse41.cpp
void sad_init_avx2(SadKernels& kernels);   // sad_avx2.cpp

// The SSE4.1 motion scan, which the AVX2 one falls back on for short offset
// ranges.
MotionScan motion_scan_sse41(const uint8_t* block, ptrdiff_t block_stride, const uint8_t* origin,
                             ptrdiff_t ref_stride, const int8_t* xs, uint32_t nx, const int8_t* ys,
                             uint32_t ny);

// The kernels for the flags in effect, and for a flag word (cut to what the
// processor runs; sad_kernels_at(0) is the plain reference).
const SadKernels& sad_kernels();
const SadKernels& sad_kernels_at(uint32_t flags);

}  // namespace fw
