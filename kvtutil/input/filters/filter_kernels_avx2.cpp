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

__m256d load_pixel(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(v)));
}

void horizontal_avx2(const HorizontalJob& job) {
    const Contributions& c = job.across;
    for (uint32_t y = job.row_begin; y < job.row_end; ++y) {
        const uint8_t* row = job.source + static_cast<ptrdiff_t>(y) * job.source_pitch;
        double* out = job.out + size_t{y} * job.out_stride;
        for (uint32_t x = job.x_begin; x < job.x_end; ++x, out += 4) {
            const double* w = c.weights + size_t{x} * c.stride;
            const uint32_t* idx = c.indices + size_t{x} * c.stride;
            __m256d sum = _mm256_setzero_pd();
            for (uint32_t t = 0; t < c.counts[x]; ++t)
                sum = _mm256_add_pd(sum, _mm256_mul_pd(_mm256_set1_pd(w[t]), load_pixel(row + size_t{idx[t]} * 4)));
            _mm256_storeu_pd(out, sum);
        }
    }
}

__m128i round_pixel(__m256d v) {
    const __m256d high = _mm256_cmp_pd(v, _mm256_set1_pd(254.5), _CMP_GE_OQ);
    __m256d t = _mm256_add_pd(v, _mm256_set1_pd(kRoundingBias));
    t = _mm256_blendv_pd(t, _mm256_set1_pd(255.0), high);
    t = _mm256_max_pd(t, _mm256_setzero_pd());
    return _mm256_cvttpd_epi32(t);
}

void vertical_avx2(const VerticalJob& job) {
    const Contributions& c = job.down;
    for (uint32_t y = job.y_begin; y < job.y_end; ++y) {
        const double* w = c.weights + size_t{y} * c.stride;
        const uint32_t* idx = c.indices + size_t{y} * c.stride;
        uint8_t* dest = job.dest + static_cast<ptrdiff_t>(y) * job.dest_pitch;
        uint32_t x = 0;
        for (; x + 2 <= job.columns; x += 2) {
            __m256d a = _mm256_setzero_pd(), b = _mm256_setzero_pd();
            for (uint32_t t = 0; t < c.counts[y]; ++t) {
                const double* v = job.strip + size_t{idx[t]} * job.strip_stride + size_t{x} * 4;
                const __m256d wt = _mm256_set1_pd(w[t]);
                a = _mm256_add_pd(a, _mm256_mul_pd(wt, _mm256_loadu_pd(v)));
                b = _mm256_add_pd(b, _mm256_mul_pd(wt, _mm256_loadu_pd(v + 4)));
            }
            const __m128i q = _mm_packus_epi32(round_pixel(a), round_pixel(b));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dest + size_t{x} * 4), _mm_packus_epi16(q, q));
        }
        for (; x < job.columns; ++x) {
            __m256d a = _mm256_setzero_pd();
            for (uint32_t t = 0; t < c.counts[y]; ++t) {
                const double* v = job.strip + size_t{idx[t]} * job.strip_stride + size_t{x} * 4;
                a = _mm256_add_pd(a, _mm256_mul_pd(_mm256_set1_pd(w[t]), _mm256_loadu_pd(v)));
            }
            const __m128i q = _mm_packus_epi32(round_pixel(a), _mm_setzero_si128());
            const int32_t pixel = _mm_cvtsi128_si32(_mm_packus_epi16(q, q));
            std::memcpy(dest + size_t{x} * 4, &pixel, 4);
        }
    }
}

__m256i tone_channels(__m256i c, const ToneJob& job) {
    if (job.contrast) {
        const int32_t h = static_cast<int32_t>(job.contrast);
        const __m256i high = _mm256_cmpgt_epi32(c, _mm256_set1_epi32(254 - h));
        const __m256i low = _mm256_cmpgt_epi32(_mm256_set1_epi32(h + 1), c);
        const __m256 num =
            _mm256_cvtepi32_ps(_mm256_mullo_epi32(_mm256_sub_epi32(c, _mm256_set1_epi32(h)), _mm256_set1_epi32(255)));
        const __m256 den = _mm256_set1_ps(static_cast<float>(std::max(255 - 2 * h, 1)));
        const __m256i q = _mm256_andnot_si256(low, _mm256_cvttps_epi32(_mm256_div_ps(num, den)));
        c = _mm256_blendv_epi8(q, _mm256_set1_epi32(255), high);
    }
    if (job.brightness != 100) {
        const float p = static_cast<float>(std::min<uint32_t>(job.brightness, 25600));
        const __m256 v = _mm256_mul_ps(_mm256_cvtepi32_ps(c), _mm256_set1_ps(p));
        c = _mm256_min_epi32(_mm256_cvttps_epi32(_mm256_div_ps(v, _mm256_set1_ps(100.0f))), _mm256_set1_epi32(255));
    }
    return c;
}

void tone_avx2(uint32_t* pixels, size_t count, const ToneJob& job) {
    const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i top = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i clamp = _mm256_set1_epi8(static_cast<char>(std::min<uint32_t>(job.black_clamp, 255)));
    const bool per_channel = job.contrast || job.brightness != 100;
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + i));
        if (job.black_clamp) {
            const __m256i le = _mm256_cmpeq_epi8(_mm256_max_epu8(p, clamp), clamp);
            const __m256i dark = _mm256_cmpeq_epi32(_mm256_or_si256(le, top), _mm256_set1_epi32(-1));
            p = _mm256_andnot_si256(_mm256_and_si256(dark, colour), p);
        }
        if (per_channel) {
            __m256i out = _mm256_and_si256(p, top);
            for (int k = 0; k < 3; ++k) {
                const __m256i c = _mm256_and_si256(_mm256_srli_epi32(p, 8 * k), _mm256_set1_epi32(0xFF));
                out = _mm256_or_si256(out, _mm256_slli_epi32(tone_channels(c, job), 8 * k));
            }
            p = out;
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels + i), p);
    }
    tone_tail(pixels + i, count - i, job);
}

void denoise_row_avx2(const uint8_t* above, const uint8_t* row, const uint8_t* below, uint8_t* out, uint32_t width) {
    const size_t end = size_t{width} * 4 - 4;
    size_t b = 4;
    for (; b + 32 <= end; b += 32) {
        __m256i v[9];
        int n = 0;
        for (const uint8_t* r : {above, row, below})
            for (const size_t at : {b - 4, b, b + 4})
                v[n++] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r + at));
        const __m256i m = capped_median(v, [](__m256i a, __m256i c) { return _mm256_min_epu8(a, c); },
                                        [](__m256i a, __m256i c) { return _mm256_max_epu8(a, c); },
                                        [](int k) { return _mm256_set1_epi8(static_cast<char>(k)); });
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + b), m);
    }
    denoise_tail(above, row, below, out, b, end);
}

}  // namespace

void filter_kernels_avx2(FilterKernels& t) {
    t.resample_horizontal = horizontal_avx2;
    t.resample_vertical = vertical_avx2;
    t.tone = tone_avx2;
    t.denoise_row = denoise_row_avx2;
}

}  // namespace fw::input::filters
