// SSE4.1 SAD kernels: psadbw on two 8-sample rows at a time.
#include <immintrin.h>

#include "orvomake/analysis/sad.h"

namespace fw {

namespace {

inline __m128i two_rows(const uint8_t* p, ptrdiff_t stride) {
    return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + stride)));
}

uint32_t sad8x8_limit_sse41(const uint8_t* a, ptrdiff_t a_stride, const uint8_t* b, ptrdiff_t b_stride,
                            uint32_t limit) {
    uint32_t sum = 0;
    for (int y = 0; y < 8; y += 2) {
        const __m128i s = _mm_sad_epu8(two_rows(a, a_stride), two_rows(b, b_stride));
        // Each 64-bit half holds the SAD of one row; check after each row as the
        // reference does so that abandoned sums agree too.
        sum += static_cast<uint32_t>(_mm_cvtsi128_si32(s));
        if (sum > limit) return sum;
        sum += static_cast<uint32_t>(_mm_extract_epi16(s, 4));
        if (sum > limit) return sum;
        a += 2 * a_stride;
        b += 2 * b_stride;
    }
    return sum;
}

inline uint32_t hsum_sad(__m128i s) {
    return static_cast<uint32_t>(_mm_cvtsi128_si32(s)) + static_cast<uint32_t>(_mm_extract_epi16(s, 4));
}

uint32_t sad64_sse41(const uint8_t* a, const uint8_t* b) {
    __m128i acc = _mm_setzero_si128();
    for (int i = 0; i < 64; i += 16) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        acc = _mm_add_epi64(acc, _mm_sad_epu8(va, vb));
    }
    return hsum_sad(acc);
}

uint32_t sad_enlarged_sse41(const uint8_t* small64, const uint8_t* area256) {
    __m128i acc = _mm_setzero_si128();
    for (int y = 0; y < 8; ++y) {
        const __m128i row = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(small64 + 8 * y));
        const __m128i wide = _mm_unpacklo_epi8(row, row);
        const __m128i s0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(area256 + 32 * y));
        const __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(area256 + 32 * y + 16));
        acc = _mm_add_epi64(acc, _mm_sad_epu8(wide, s0));
        acc = _mm_add_epi64(acc, _mm_sad_epu8(wide, s1));
    }
    return hsum_sad(acc);
}

const SadKernels kSadSse41 = {sad8x8_limit_sse41, sad64_sse41, sad_enlarged_sse41, "sse4.1"};

}  // namespace

const SadKernels* sad_kernels_sse41() { return __builtin_cpu_supports("sse4.1") ? &kSadSse41 : nullptr; }

}  // namespace fw
