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

// The block's rows stay in four registers for the whole scan; each offset
// costs four psadbw with a check after every row.
MotionScan motion_scan_sse41(const uint8_t* block, ptrdiff_t block_stride, const uint8_t* origin,
                             ptrdiff_t ref_stride, const int8_t* xs, uint32_t nx, const int8_t* ys, uint32_t ny) {
    const __m128i b0 = two_rows(block, block_stride);
    const __m128i b1 = two_rows(block + 2 * block_stride, block_stride);
    const __m128i b2 = two_rows(block + 4 * block_stride, block_stride);
    const __m128i b3 = two_rows(block + 6 * block_stride, block_stride);
    MotionScan best{0, 0, ~0u};
    for (uint32_t j = 0; j < ny; ++j) {
        const uint8_t* row = origin + static_cast<ptrdiff_t>(ys[j]) * ref_stride;
        for (uint32_t i = 0; i < nx; ++i) {
            const uint8_t* r = row + xs[i];
            const uint32_t limit = best.sad;
            uint32_t sum = 0;
            bool abandoned = false;
            const __m128i* blocks[4] = {&b0, &b1, &b2, &b3};
            for (int k = 0; k < 4; ++k) {
                const __m128i s = _mm_sad_epu8(*blocks[k], two_rows(r + 2 * k * ref_stride, ref_stride));
                sum += static_cast<uint32_t>(_mm_cvtsi128_si32(s));
                if (sum > limit) {
                    abandoned = true;
                    break;
                }
                sum += static_cast<uint32_t>(_mm_extract_epi16(s, 4));
                if (sum > limit) {
                    abandoned = true;
                    break;
                }
            }
            if (abandoned) continue;
            if (sum < best.sad) best = MotionScan{xs[i], ys[j], sum};
            if (sum == 0 && (xs[i] & 3) == 0) return best;
        }
    }
    return best;
}

const SadKernels kSadSse41 = {sad8x8_limit_sse41, sad64_sse41, sad_enlarged_sse41, motion_scan_sse41, "sse4.1"};

}  // namespace

const SadKernels* sad_kernels_sse41() { return __builtin_cpu_supports("sse4.1") ? &kSadSse41 : nullptr; }

}  // namespace fw
