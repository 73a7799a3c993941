// SSE4.1 dequantisation: the low 32 bits of each product (pmulld wraps just
// as the plain kernel's unsigned multiply does), then an arithmetic shift.
#include <immintrin.h>

#include "common/plane/quant.h"

namespace fw {

void dequantise_sse41(const int16_t c[64], const int32_t step[64], int32_t out[64]) {
    for (int i = 0; i < 64; i += 8) {
        const __m128i coef = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + i));
        const __m128i lo = _mm_cvtepi16_epi32(coef);
        const __m128i hi = _mm_cvtepi16_epi32(_mm_unpackhi_epi64(coef, coef));
        const __m128i s0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(step + i));
        const __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(step + i + 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_srai_epi32(_mm_mullo_epi32(lo, s0), 11));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 4),
                         _mm_srai_epi32(_mm_mullo_epi32(hi, s1), 11));
    }
}

}  // namespace fw
