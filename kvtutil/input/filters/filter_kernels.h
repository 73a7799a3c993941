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

namespace fw::input::filters {

// Instruction-set flags of the kernel choice.
inline constexpr uint32_t kFilterSse41 = 1u << 0;
inline constexpr uint32_t kFilterAvx2 = 1u << 1;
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

// Horizontal pass: for source rows [row_begin, row_end) of a 32-bit picture,
// destination columns [x_begin, x_end) as four double sums each (blue,
// green, red, top byte), written to `out` row by row with `out_stride`
// doubles per row.
struct HorizontalJob {
    const uint8_t* source = nullptr;
    ptrdiff_t source_pitch = 0;
    uint32_t row_begin = 0, row_end = 0;
    uint32_t x_begin = 0, x_end = 0;
    Contributions across;
    double* out = nullptr;
    size_t out_stride = 0;
};

// Vertical pass: destination rows [y_begin, y_end) of the strip held by the
// horizontal pass (`columns` pixels of four doubles per source row), rounded
// to bytes into `dest` (32-bit pixels, `dest_pitch` bytes per row).
struct VerticalJob {
    const double* strip = nullptr;
    size_t strip_stride = 0;
    uint32_t columns = 0;
    uint32_t y_begin = 0, y_end = 0;
    Contributions down;
    uint8_t* dest = nullptr;
    ptrdiff_t dest_pitch = 0;
};

// Black clamp, contrast and brightness on `count` 32-bit pixels, in place.
struct ToneJob {
    uint32_t black_clamp = 0;  // 0: off
    uint32_t contrast = 0;     // 0..128, 0: off
    uint32_t brightness = 100; // percent, 100: off (larger than 25600 acts as 25600)
};

struct FilterKernels {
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
