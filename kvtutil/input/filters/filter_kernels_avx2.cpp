// AVX2 filter kernels: the resampler with one pixel's four channel sums per
// register (the same products summed in the same order as the plain kernel,
// no fused multiply-add), the tone steps and the de-noise on 32 bytes at a
// time. De-interlace averages keep the SSE4.1 kernels.
#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "filter_kernels.h"
#include "simd_common.h"

namespace fw::input::filters {

namespace {

// One pixel per iteration: four bytes zero-extended to 32-bit lanes, then converted to four
// doubles.
void widen_avx2(const uint8_t* pixels, uint32_t count, double* out) {
    for (uint32_t i = 0; i < count; ++i) {
        int32_t v;
        std::memcpy(&v, pixels + size_t{i} * 4, 4);
        _mm256_storeu_pd(out + size_t{i} * 4, _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(v))));
    }
}

// One destination pixel's four channel sums.
void horizontal_one(const HorizontalJob& job, uint32_t x) {
    const Contributions& c = job.across;
    const double* w = c.weights + size_t{x} * c.stride;
    const uint32_t* idx = c.indices + size_t{x} * c.stride;
    __m256d a = _mm256_setzero_pd();
    // Each lane carries one channel, so a separate multiply and add per tap repeats the plain sum
    // for all four channels at once.
    for (uint32_t t = 0; t < c.counts[x]; ++t)
        a = _mm256_add_pd(a,
                          _mm256_mul_pd(_mm256_set1_pd(w[t]), _mm256_loadu_pd(job.row + size_t{idx[t]} * 4)));
    _mm256_storeu_pd(job.out + size_t{x} * 4, a);
}

// Four destination pixels with the same tap count at once: four independent
// sums, each in the plain kernel's order; others one at a time.
void horizontal_avx2(const HorizontalJob& job) {
    const Contributions& c = job.across;
    uint32_t x = 0;
    // One loop drives four sums, so the tap counts must match; counts 3, 3, 4, 3 fall back to four
    // single-pixel calls.
    for (; x + 4 <= job.columns; x += 4) {
        const uint32_t n = c.counts[x];
        if (c.counts[x + 1] != n || c.counts[x + 2] != n || c.counts[x + 3] != n) {
            for (uint32_t k = 0; k < 4; ++k) horizontal_one(job, x + k);
            continue;
        }
        const double* w = c.weights + size_t{x} * c.stride;
        const uint32_t* idx = c.indices + size_t{x} * c.stride;
        // Columns x+1, x+2 and x+3 start s, 2s and 3s entries after column x in both tables.
        const size_t s = c.stride;
        __m256d a0 = _mm256_setzero_pd(), a1 = a0, a2 = a0, a3 = a0;
        for (uint32_t t = 0; t < n; ++t) {
            a0 = _mm256_add_pd(
                a0, _mm256_mul_pd(_mm256_set1_pd(w[t]), _mm256_loadu_pd(job.row + size_t{idx[t]} * 4)));
            a1 = _mm256_add_pd(a1, _mm256_mul_pd(_mm256_set1_pd(w[s + t]),
                                                 _mm256_loadu_pd(job.row + size_t{idx[s + t]} * 4)));
            a2 = _mm256_add_pd(a2, _mm256_mul_pd(_mm256_set1_pd(w[2 * s + t]),
                                                 _mm256_loadu_pd(job.row + size_t{idx[2 * s + t]} * 4)));
            a3 = _mm256_add_pd(a3, _mm256_mul_pd(_mm256_set1_pd(w[3 * s + t]),
                                                 _mm256_loadu_pd(job.row + size_t{idx[3 * s + t]} * 4)));
        }
        double* out = job.out + size_t{x} * 4;
        _mm256_storeu_pd(out, a0);
        _mm256_storeu_pd(out + 4, a1);
        _mm256_storeu_pd(out + 8, a2);
        _mm256_storeu_pd(out + 12, a3);
    }
    for (; x < job.columns; ++x) horizontal_one(job, x);
}

__m128i round_pixel(__m256d v) {
    // Lanes at or above 254.5 become 255 after the bias is added, and the max with zero keeps
    // every lane from going negative before truncation.
    const __m256d high = _mm256_cmp_pd(v, _mm256_set1_pd(254.5), _CMP_GE_OQ);
    __m256d t = _mm256_add_pd(v, _mm256_set1_pd(kRoundingBias));
    t = _mm256_blendv_pd(t, _mm256_set1_pd(255.0), high);
    t = _mm256_max_pd(t, _mm256_setzero_pd());
    return _mm256_cvttpd_epi32(t);
}

void vertical_avx2(const VerticalJob& job) {
    uint32_t x = 0;
    for (; x + 4 <= job.columns; x += 4) {
        // Four pixels per step, one accumulator each, every tap added in the plain kernel's order.
        __m256d a0 = _mm256_setzero_pd(), a1 = a0, a2 = a0, a3 = a0;
        for (uint32_t t = 0; t < job.taps; ++t) {
            const double* v = job.rows[t] + size_t{x} * 4;
            const __m256d wt = _mm256_set1_pd(job.weights[t]);
            a0 = _mm256_add_pd(a0, _mm256_mul_pd(wt, _mm256_loadu_pd(v)));
            a1 = _mm256_add_pd(a1, _mm256_mul_pd(wt, _mm256_loadu_pd(v + 4)));
            a2 = _mm256_add_pd(a2, _mm256_mul_pd(wt, _mm256_loadu_pd(v + 8)));
            a3 = _mm256_add_pd(a3, _mm256_mul_pd(wt, _mm256_loadu_pd(v + 12)));
        }
        // The two packs narrow in lane order, so the bytes come out as pixel x's four channels,
        // then x+1, x+2 and x+3.
        const __m128i lo = _mm_packus_epi32(round_pixel(a0), round_pixel(a1));
        const __m128i hi = _mm_packus_epi32(round_pixel(a2), round_pixel(a3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(job.dest + size_t{x} * 4), _mm_packus_epi16(lo, hi));
    }
    for (; x < job.columns; ++x) {
        __m256d a = _mm256_setzero_pd();
        for (uint32_t t = 0; t < job.taps; ++t)
            a = _mm256_add_pd(a, _mm256_mul_pd(_mm256_set1_pd(job.weights[t]),
                                               _mm256_loadu_pd(job.rows[t] + size_t{x} * 4)));
        const __m128i q = _mm_packus_epi32(round_pixel(a), _mm_setzero_si128());
        const int32_t pixel = _mm_cvtsi128_si32(_mm_packus_epi16(q, q));
        std::memcpy(job.dest + size_t{x} * 4, &pixel, 4);
    }
}

__m256i tone_channels(__m256i c, const ToneJob& job) {
    if (job.contrast) {
        const int32_t h = static_cast<int32_t>(job.contrast);
        // high is c >= 255 - h and low is c <= h; blending high last lets 255 win where both hold
        // (h = 128, c = 127 or 128), as the plain check order does.
        const __m256i high = _mm256_cmpgt_epi32(c, _mm256_set1_epi32(254 - h));
        const __m256i low = _mm256_cmpgt_epi32(_mm256_set1_epi32(h + 1), c);
        // (c - h) x 255 is at most 65025, exact as a float; low lanes, where it may be negative,
        // are zeroed by the andnot.
        const __m256 num = _mm256_cvtepi32_ps(
            _mm256_mullo_epi32(_mm256_sub_epi32(c, _mm256_set1_epi32(h)), _mm256_set1_epi32(255)));
        // The max with 1 matters only for h = 128, where every lane is high or low and the
        // quotient is discarded.
        const __m256 den = _mm256_set1_ps(static_cast<float>(std::max(255 - 2 * h, 1)));
        const __m256i q = _mm256_andnot_si256(low, _mm256_cvttps_epi32(_mm256_div_ps(num, den)));
        c = _mm256_blendv_epi8(q, _mm256_set1_epi32(255), high);
    }
    if (job.brightness != 100) {
        const float p = static_cast<float>(std::min<uint32_t>(job.brightness, 25600));
        const __m256 v = _mm256_mul_ps(_mm256_cvtepi32_ps(c), _mm256_set1_ps(p));
        c = _mm256_min_epi32(_mm256_cvttps_epi32(_mm256_div_ps(v, _mm256_set1_ps(100.0f))),
                             _mm256_set1_epi32(255));
    }
    return c;
}

void tone_avx2(uint32_t* pixels, size_t count, const ToneJob& job) {
    const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i top = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    // A clamp above 255 acts like 255: every byte is at or below either, as in the plain test.
    const __m256i clamp = _mm256_set1_epi8(static_cast<char>(std::min<uint32_t>(job.black_clamp, 255)));
    const bool per_channel = job.contrast || job.brightness != 100;
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + i));
        if (job.black_clamp) {
            // le marks bytes at or below the clamp; OR-ing in the top byte leaves the three colour
            // bytes alone to decide whether a pixel is dark.
            const __m256i le = _mm256_cmpeq_epi8(_mm256_max_epu8(p, clamp), clamp);
            const __m256i dark = _mm256_cmpeq_epi32(_mm256_or_si256(le, top), _mm256_set1_epi32(-1));
            p = _mm256_andnot_si256(_mm256_and_si256(dark, colour), p);
        }
        if (per_channel) {
            // The top byte passes through; each colour byte is pulled into a 32-bit lane, toned
            // and shifted back.
            __m256i out = _mm256_and_si256(p, top);
            for (int k = 0; k < 3; ++k) {
                const __m256i c = _mm256_and_si256(_mm256_srli_epi32(p, 8 * k), _mm256_set1_epi32(0xFF));
                out = _mm256_or_si256(out, _mm256_slli_epi32(tone_channels(c, job), 8 * k));
            }
            p = out;
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels + i), p);
    }
    // The fewer than eight pixels left go through the plain kernel.
    tone_tail(pixels + i, count - i, job);
}

void denoise_row_avx2(const uint8_t* above, const uint8_t* row, const uint8_t* below, uint8_t* out,
                      uint32_t width) {
    const size_t end = size_t{width} * 4 - 4;
    size_t b = 4;
    // 32 bytes per step from byte 4, while a full step still ends at or before `end`.
    for (; b + 32 <= end; b += 32) {
        __m256i v[9];
        int n = 0;
        for (const uint8_t* r : {above, row, below})
            for (const size_t at : {b - 4, b, b + 4})
                v[n++] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r + at));
        // The lambdas give byte-wise unsigned min, max and a broadcast constant, so each of the 32
        // lanes is worked on its own.
        const __m256i m = capped_median(
            v, [](__m256i a, __m256i c) { return _mm256_min_epu8(a, c); },
            [](__m256i a, __m256i c) { return _mm256_max_epu8(a, c); },
            [](int k) { return _mm256_set1_epi8(static_cast<char>(k)); });
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + b), m);
    }
    denoise_tail(above, row, below, out, b, end);
}

}  // namespace

void filter_kernels_avx2(FilterKernels& t) {
    // average_rows and blend_rows keep what was set before this runs.
    t.widen_row = widen_avx2;
    t.resample_horizontal = horizontal_avx2;
    t.resample_vertical = vertical_avx2;
    t.tone = tone_avx2;
    t.denoise_row = denoise_row_avx2;
}

}  // namespace fw::input::filters
