// SSE4.1 PATTERN kernels: a split is a step vector of two colors compared with
// the sorted samples by psadbw; the color map picks per byte by comparing the
// two absolute differences.
#include <immintrin.h>

#include "orvomake/analysis/pattern_kernels.h"

namespace fw {

namespace {

inline uint32_t hsum_sad(__m128i s) {
    return static_cast<uint32_t>(_mm_cvtsi128_si32(s)) + static_cast<uint32_t>(_mm_extract_epi16(s, 4));
}

uint32_t split_cost_sse41(const uint8_t s[64], uint32_t split, uint8_t lower, uint8_t upper) {
    const __m128i lo = _mm_set1_epi8(static_cast<char>(lower));
    const __m128i hi = _mm_set1_epi8(static_cast<char>(upper));
    // Positions 0..63 are all below 128, so signed byte compares work.
    const __m128i cut = _mm_set1_epi8(static_cast<char>(split > 64 ? 64 : split));
    __m128i idx = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i step = _mm_set1_epi8(16);
    __m128i acc = _mm_setzero_si128();
    for (int k = 0; k < 64; k += 16) {
        const __m128i below = _mm_cmpgt_epi8(cut, idx);
        const __m128i color = _mm_blendv_epi8(hi, lo, below);
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k));
        acc = _mm_add_epi64(acc, _mm_sad_epu8(color, v));
        idx = _mm_add_epi8(idx, step);
    }
    return hsum_sad(acc);
}

inline __m128i absdiff(__m128i a, __m128i b) {
    return _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a));
}

uint32_t two_color_map_sse41(const uint8_t block[64], uint8_t first, uint8_t second, uint8_t out[64]) {
    const __m128i c0 = _mm_set1_epi8(static_cast<char>(first));
    const __m128i c1 = _mm_set1_epi8(static_cast<char>(second));
    __m128i acc = _mm_setzero_si128();
    for (int k = 0; k < 64; k += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + k));
        const __m128i d0 = absdiff(v, c0), d1 = absdiff(v, c1);
        // d0 < d1 exactly when min(d0, d1) == d0 and d0 != d1.
        const __m128i take0 =
            _mm_andnot_si128(_mm_cmpeq_epi8(d0, d1), _mm_cmpeq_epi8(_mm_min_epu8(d0, d1), d0));
        const __m128i color = _mm_blendv_epi8(c1, c0, take0);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), color);
        acc = _mm_add_epi64(acc, _mm_sad_epu8(color, v));
    }
    return hsum_sad(acc);
}

}  // namespace

void pattern_init_sse41(PatternKernels& k) {
    k = PatternKernels{split_cost_sse41, two_color_map_sse41, "sse4.1"};
}

}  // namespace fw
