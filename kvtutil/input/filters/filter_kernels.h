// The kernels of the picture filters, one family: the two passes of the
// resampler, the per-channel tone steps (black clamp, contrast, brightness),
// the 3 x 3 de-noise and the de-interlace line averages. Every kernel gives
// exactly the result of the plain one for any input (tests compare them).
//
// Thread safety: the tables are filled once and never change; any thread may
// call any kernel.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/cpu/cpu.h"

namespace fw::input::filters {

// Instruction-set flags of the kernel choice: the processor module's flags.
inline constexpr uint32_t kFilterSse41 = fw::kCpuSse41;
inline constexpr uint32_t kFilterAvx2 = fw::kCpuAvx2;
inline constexpr uint32_t kFilterAllFlags = kFilterSse41 | kFilterAvx2;

// One axis of a resampler: for every destination position `taps` weights and
// source indices (`stride` entries per position, unused ones weight 0 and
// index 0).
struct Contributions {
    const double* weights = nullptr;
    const uint32_t* indices = nullptr;
    const uint32_t* counts = nullptr;
    uint32_t stride = 0;
};

// Horizontal pass of one source row, given as four doubles per pixel (blue,
// green, red, top byte): destination columns [0, columns) as four double sums
// each into `out`.
struct HorizontalJob {
    const double* row = nullptr;
    Contributions across;
    uint32_t columns = 0;
    double* out = nullptr;
};

// Vertical pass of one destination row: the weighted sum of `taps`
// horizontally filtered rows (`columns` pixels of four doubles each), rounded
// to bytes into `dest` (32-bit pixels).
struct VerticalJob {
    const double* const* rows = nullptr;
    const double* weights = nullptr;
    uint32_t taps = 0;
    uint32_t columns = 0;
    uint8_t* dest = nullptr;
};

// Black clamp, contrast and brightness on `count` 32-bit pixels, in place.
struct ToneJob {
    uint32_t black_clamp = 0;   // 0: off
    uint32_t contrast = 0;      // 0..128, 0: off
    uint32_t brightness = 100;  // percent, 100: off (larger than 25600 acts as 25600)
};

struct FilterKernels {
    // `count` 32-bit pixels to four doubles each.
    void (*widen_row)(const uint8_t* pixels, uint32_t count, double* out);
    void (*resample_horizontal)(const HorizontalJob& job);
    void (*resample_vertical)(const VerticalJob& job);
    void (*tone)(uint32_t* pixels, size_t count, const ToneJob& job);
    // One inner row of the de-noise: bytes [4, 4 x width - 4) of `out` from
    // the rows above, at and below (each `width` 32-bit pixels).
    void (*denoise_row)(const uint8_t* above, const uint8_t* row, const uint8_t* below, uint8_t* out,
                        uint32_t width);
    // Per channel (a + b) >> 1 (top byte (a >> 1) + (b >> 1)) of two rows.
    void (*average_rows)(const uint32_t* a, const uint32_t* b, uint32_t* out, uint32_t width);
    // Per byte (3 x kept + other) >> 2.
    void (*blend_rows)(const uint32_t* kept, const uint32_t* other, uint32_t* out, uint32_t width);
};

// Fills the table for a flag word: the plain kernels, then what each
// instruction set the flags allow implements.
void filter_kernels_init(FilterKernels& table, uint32_t flags);
// The table for the processor (within FW_CPU_MASK).
const FilterKernels& filter_kernels();
// The table for a flag word, cut to what the processor runs (tests, benchmarks).
const FilterKernels& filter_kernels_at(uint32_t flags);
// What the processor runs, as filter flags.
uint32_t filter_detected_flags();

// The plain kernels and the per-instruction-set parts.
void filter_kernels_plain(FilterKernels& table);
void filter_kernels_sse41(FilterKernels& table);
void filter_kernels_avx2(FilterKernels& table);

// Rounding of a resampled channel: 0 at or below 0, 255 from 254.5, else
// v + 0.499999 (the single-precision constant) cut to an integer.
inline uint32_t resampled_channel(double v) {
    if (v <= 0.0) return 0;
    if (v >= 254.5) return 255;
    return static_cast<uint32_t>(v + 0.4999989867210388);  // the single-precision 0.499999
}

}  // namespace fw::input::filters
