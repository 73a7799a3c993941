// AVX2 quantiser: the SSE4.1 scheme on eight coefficients at a time, signed
// 32 x 32 -> 64-bit products four at a time. Only the low 16 bits of the
// shifted sum are kept, so a logical 64-bit shift serves as well as an
// arithmetic one.
#include <immintrin.h>

#include "common/plane/quantise.h"

namespace fw {

namespace {

// Eight coefficients, each as the sign-extended low 16 bits of its 32-bit lane.
inline __m256i quantise8(__m256i f, __m256i r) {
    const __m256i bias = _mm256_set1_epi64x((int64_t{1} << 29) - 1);
    const __m256i even = _mm256_srli_epi64(_mm256_add_epi64(_mm256_mul_epi32(f, r), bias), 30);
    const __m256i odd = _mm256_srli_epi64(
        _mm256_add_epi64(_mm256_mul_epi32(_mm256_srli_epi64(f, 32), _mm256_srli_epi64(r, 32)), bias), 30);
    const __m256i both = _mm256_blend_epi32(even, _mm256_slli_epi64(odd, 32), 0xAA);
    return _mm256_srai_epi32(_mm256_slli_epi32(both, 16), 16);
}

inline __m256i load8(const int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

}  // namespace

void quantise_avx2(const int32_t F[64], const int32_t recip[64], int16_t c[64]) {
    for (int i = 0; i < 64; i += 16) {
        const __m256i a = quantise8(load8(F + i), load8(recip + i));
        const __m256i b = quantise8(load8(F + i + 8), load8(recip + i + 8));
        // packs works per 128-bit lane: put the four quarters back in order.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(c + i), packed);
    }
}

}  // namespace fw
