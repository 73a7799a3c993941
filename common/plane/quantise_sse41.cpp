// SSE4.1 quantiser: signed 32 x 32 -> 64-bit products two at a time. Only the
// low 16 bits of the shifted sum are kept, so a logical 64-bit shift serves
// as well as an arithmetic one.
#include <immintrin.h>

#include "common/plane/quantise.h"

namespace fw {

namespace {

// Four coefficients, each as the sign-extended low 16 bits of its 32-bit lane.
inline __m128i quantise4(__m128i f, __m128i r) {
    const __m128i bias = _mm_set1_epi64x((int64_t{1} << 29) - 1);
    const __m128i even = _mm_srli_epi64(_mm_add_epi64(_mm_mul_epi32(f, r), bias), 30);
    const __m128i odd =
        _mm_srli_epi64(_mm_add_epi64(_mm_mul_epi32(_mm_srli_epi64(f, 32), _mm_srli_epi64(r, 32)), bias), 30);
    const __m128i both = _mm_blend_epi16(even, _mm_slli_epi64(odd, 32), 0xCC);
    return _mm_srai_epi32(_mm_slli_epi32(both, 16), 16);
}

}  // namespace

void quantise_sse41(const int32_t F[64], const int32_t recip[64], int16_t c[64]) {
    for (int i = 0; i < 64; i += 8) {
        auto load = [](const int32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
        const __m128i a = quantise4(load(F + i), load(recip + i));
        const __m128i b = quantise4(load(F + i + 4), load(recip + i + 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(c + i), _mm_packs_epi32(a, b));
    }
}

}  // namespace fw
