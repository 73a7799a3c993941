// The plain filter kernels (the reference every other kernel must equal) and
// the choice of kernels for the processor.
#include "filter_kernels.h"
#include "simd_common.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace fw::input::filters {

namespace {

// Each byte becomes one double, in storage order, four per pixel.
void widen_plain(const uint8_t* pixels, uint32_t count, double* out) {
    for (size_t i = 0; i < size_t{count} * 4; ++i) out[i] = pixels[i];
}

void horizontal_plain(const HorizontalJob& job) {
    const Contributions& c = job.across;
    double* out = job.out;
    // Column x's taps sit at row x of the weight and index tables, `stride` apart; only the first
    // counts[x] are summed, in tap order, which the AVX2 kernel keeps.
    for (uint32_t x = 0; x < job.columns; ++x, out += 4) {
        const double* w = c.weights + size_t{x} * c.stride;
        const uint32_t* idx = c.indices + size_t{x} * c.stride;
        double sum[4] = {0.0, 0.0, 0.0, 0.0};
        for (uint32_t t = 0; t < c.counts[x]; ++t) {
            const double* p = job.row + size_t{idx[t]} * 4;
            for (int k = 0; k < 4; ++k) sum[k] += w[t] * p[k];
        }
        std::copy_n(sum, 4, out);
    }
}

void vertical_plain(const VerticalJob& job) {
    for (uint32_t x = 0; x < job.columns; ++x) {
        double sum[4] = {0.0, 0.0, 0.0, 0.0};
        for (uint32_t t = 0; t < job.taps; ++t)
            for (int k = 0; k < 4; ++k) sum[k] += job.weights[t] * job.rows[t][size_t{x} * 4 + k];
        for (int k = 0; k < 4; ++k) job.dest[x * 4 + k] = static_cast<uint8_t>(resampled_channel(sum[k]));
    }
}

// Stretches h..255-h onto 0..255: h = 32, c = 100 gives 68 x 255 / 191 = 90. For h = 128 every c
// meets an early return, so the divisor is at least 1 whenever reached.
uint32_t contrast_channel(uint32_t c, uint32_t h) {
    if (c >= 255 - h) return 255;
    if (c <= h) return 0;
    return (c - h) * 255 / (255 - 2 * h);
}

void tone_plain(uint32_t* pixels, size_t count, const ToneJob& job) {
    const uint64_t brightness = std::min<uint32_t>(job.brightness, 25600);
    for (size_t i = 0; i < count; ++i) {
        uint32_t c[4] = {pixels[i] & 0xFF, (pixels[i] >> 8) & 0xFF, (pixels[i] >> 16) & 0xFF,
                         pixels[i] >> 24};
        // A pixel goes black only when all three colour bytes are at or below the clamp; the top
        // byte is never changed.
        if (job.black_clamp && c[0] <= job.black_clamp && c[1] <= job.black_clamp && c[2] <= job.black_clamp)
            c[0] = c[1] = c[2] = 0;
        for (int k = 0; k < 3; ++k) {
            if (job.contrast) c[k] = contrast_channel(c[k], job.contrast);
            // Brightness 150 takes 100 to 150 and 200 to 300, cut to 255.
            if (job.brightness != 100)
                c[k] = static_cast<uint32_t>(std::min<uint64_t>(c[k] * brightness / 100, 255));
        }
        pixels[i] = c[0] | (c[1] << 8) | (c[2] << 16) | (c[3] << 24);
    }
}

// The fifth smallest of the nine values and the constants 251..255.
uint8_t capped_median(std::array<uint8_t, 14>& v) {
    // Index 4 of the 14 values: four 0s and five 255s among the nine give 251, where the plain
    // median of nine would be 255.
    std::nth_element(v.begin(), v.begin() + 4, v.end());
    return v[4];
}

void denoise_row_plain(const uint8_t* above, const uint8_t* row, const uint8_t* below, uint8_t* out,
                       uint32_t width) {
    // The first and last pixel are left out, as each byte needs the same channel one pixel (four
    // bytes) to either side.
    denoise_tail(above, row, below, out, 4, size_t{width} * 4 - 4);
}

void average_rows_plain(const uint32_t* a, const uint32_t* b, uint32_t* out, uint32_t width) {
    for (uint32_t x = 0; x < width; ++x) {
        // The top byte halves each input before adding: 255 and 255 give 254, while colour bytes
        // 255 and 255 give 255.
        uint32_t r = ((a[x] >> 24) >> 1) + ((b[x] >> 24) >> 1);
        for (int k = 2; k >= 0; --k)
            r = (r << 8) | ((((a[x] >> (8 * k)) & 0xFF) + ((b[x] >> (8 * k)) & 0xFF)) >> 1);
        out[x] = r;
    }
}

void blend_rows_plain(const uint32_t* kept, const uint32_t* other, uint32_t* out, uint32_t width) {
    for (uint32_t x = 0; x < width; ++x) {
        uint32_t r = 0;
        for (int k = 3; k >= 0; --k)
            r = (r << 8) | ((3 * ((kept[x] >> (8 * k)) & 0xFF) + ((other[x] >> (8 * k)) & 0xFF)) >> 2);
        out[x] = r;
    }
}

}  // namespace

// The tail functions let the wider kernels finish leftover pixels with the plain code.
void tone_tail(uint32_t* pixels, size_t count, const ToneJob& job) { tone_plain(pixels, count, job); }

void denoise_tail(const uint8_t* above, const uint8_t* row, const uint8_t* below, uint8_t* out, size_t begin,
                  size_t end) {
    // Each byte refills all 14 entries, so nothing carries over between bytes.
    std::array<uint8_t, 14> v{};
    for (size_t b = begin; b < end; ++b) {
        size_t n = 0;
        for (const uint8_t* r : {above, row, below})
            for (const size_t at : {b - 4, b, b + 4}) v[n++] = r[at];
        for (uint8_t k = 251; n < 14; ++k) v[n++] = k;
        out[b] = capped_median(v);
    }
}

void average_tail(const uint32_t* a, const uint32_t* b, uint32_t* out, uint32_t width) {
    average_rows_plain(a, b, out, width);
}

void blend_tail(const uint32_t* kept, const uint32_t* other, uint32_t* out, uint32_t width) {
    blend_rows_plain(kept, other, out, width);
}

void filter_kernels_plain(FilterKernels& t) {
    t.widen_row = widen_plain;
    t.resample_horizontal = horizontal_plain;
    t.resample_vertical = vertical_plain;
    t.tone = tone_plain;
    t.denoise_row = denoise_row_plain;
    t.average_rows = average_rows_plain;
    t.blend_rows = blend_rows_plain;
}

void filter_kernels_init(FilterKernels& table, uint32_t flags) {
    // Later sets overwrite earlier entries; the AVX2 set fills only five, so average_rows and
    // blend_rows keep what the earlier sets gave them.
    filter_kernels_plain(table);
    if (flags & kFilterSse41) filter_kernels_sse41(table);
    if (flags & kFilterAvx2) filter_kernels_avx2(table);
}

namespace {
const fw::KernelTables<FilterKernels>& tables() {
    // A function-local static is built once, on the first call, even when several threads make it.
    static const fw::KernelTables<FilterKernels> t(filter_kernels_init);
    return t;
}
}  // namespace

const FilterKernels& filter_kernels() { return tables().current(); }

const FilterKernels& filter_kernels_at(uint32_t flags) { return tables().at(flags); }

// Only the two filter flags survive the mask.
uint32_t filter_detected_flags() { return fw::cpu_detected_flags() & kFilterAllFlags; }

}  // namespace fw::input::filters
