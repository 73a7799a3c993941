// AVX2 motion scan: the SSE4.1 scheme with sixteen neighbouring offsets per
// pair of mpsadbw instead of eight.
#include <immintrin.h>
#include <cstddef>

#include "orvomake/analysis/sad.h"

namespace fw {

namespace {

// The x offsets as one range [lo, hi] holding each value once, as the motion
// search lays them out; false for any other list.
bool offset_range(const int8_t* xs, uint32_t nx, int& lo, int& hi) {
    if (nx == 0 || nx > 64) return false;
    lo = hi = xs[0];
    for (uint32_t i = 1; i < nx; ++i) {
        lo = xs[i] < lo ? xs[i] : lo;
        hi = xs[i] > hi ? xs[i] : hi;
    }
    if (hi - lo + 1 != static_cast<int>(nx)) return false;
    uint64_t seen = 0;
    for (uint32_t i = 0; i < nx; ++i) seen |= uint64_t{1} << (xs[i] - lo);
    return seen == (nx == 64 ? ~uint64_t{0} : (uint64_t{1} << nx) - 1);
}

inline __m128i two_rows(const uint8_t* p, ptrdiff_t stride) {
    return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + stride)));
}

// Full SADs of the block at the sixteen offsets r .. r + 15: the low lane
// compares with the reference from r, the high lane from r + 8, each block
// row repeated in both lanes. Reads 24 samples of each reference row, so
// r + 16 must itself be an offset inside the plane.
inline __m256i sixteen_sads(const __m256i rows[8], const uint8_t* r, ptrdiff_t stride) {
    __m256i acc = _mm256_setzero_si256();
    for (int y = 0; y < 8; ++y) {
        const uint8_t* p = r + y * stride;
        const __m256i ref = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8)), 1);
        // Block samples 0..3 against windows at 0..7, then 4..7 against 4..11.
        acc = _mm256_add_epi16(acc, _mm256_mpsadbw_epu8(ref, rows[y], 0x00));
        acc = _mm256_add_epi16(acc, _mm256_mpsadbw_epu8(ref, rows[y], 0x2D));
    }
    return acc;  // at most 64 * 255 per lane: no overflow
}

// The scan's answer is the first offset in visiting order with the smallest
// SAD (an abandoned offset could never have won, and the early stop at a SAD
// of 0 only ends a search nothing can improve on), so a row of offsets is
// looked at one by one only when its minimum beats the best so far.
MotionScan motion_scan_avx2(const uint8_t* block, ptrdiff_t block_stride, const uint8_t* origin,
                            ptrdiff_t ref_stride, const int8_t* xs, uint32_t nx, const int8_t* ys,
                            uint32_t ny) {
    int lo = 0, hi = 0;
    if (!offset_range(xs, nx, lo, hi) || hi - lo < 16)
        return motion_scan_sse41(block, block_stride, origin, ref_stride, xs, nx, ys, ny);
    __m256i rows[8];
    for (int y = 0; y < 8; ++y)
        rows[y] = _mm256_broadcastq_epi64(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(block + y * block_stride)));
    const __m128i b0 = two_rows(block, block_stride), b1 = two_rows(block + 2 * block_stride, block_stride);
    const __m128i b2 = two_rows(block + 4 * block_stride, block_stride);
    const __m128i b3 = two_rows(block + 6 * block_stride, block_stride);
    // SADs by x - lo; the lanes past hi stay at 0xFFFF for the row minimum.
    alignas(32) uint16_t sads[64 + 16];
    const int count = hi - lo + 1;
    const int chunks = (count + 7) / 8;
    for (int i = count; i < 8 * chunks; ++i) sads[i] = 0xFFFF;
    MotionScan best{0, 0, ~0u};
    for (uint32_t j = 0; j < ny; ++j) {
        const uint8_t* row = origin + static_cast<ptrdiff_t>(ys[j]) * ref_stride;
        // Groups of sixteen from lo while their reads stay inside; the last
        // group ends just before hi (overlapping the one before), and hi
        // itself is summed on its own.
        for (int x0 = lo;; x0 += 16) {
            const int at = x0 + 16 <= hi ? x0 : hi - 16;
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(sads + (at - lo)),
                                sixteen_sads(rows, row + at, ref_stride));
            if (at != x0 || x0 + 16 == hi) break;
        }
        const uint8_t* r = row + hi;
        __m128i s = _mm_sad_epu8(b0, two_rows(r, ref_stride));
        s = _mm_add_epi64(s, _mm_sad_epu8(b1, two_rows(r + 2 * ref_stride, ref_stride)));
        s = _mm_add_epi64(s, _mm_sad_epu8(b2, two_rows(r + 4 * ref_stride, ref_stride)));
        s = _mm_add_epi64(s, _mm_sad_epu8(b3, two_rows(r + 6 * ref_stride, ref_stride)));
        sads[hi - lo] = static_cast<uint16_t>(_mm_cvtsi128_si32(s) + _mm_extract_epi16(s, 4));

        __m128i low = _mm_load_si128(reinterpret_cast<const __m128i*>(sads));
        for (std::ptrdiff_t c = 1; c < chunks; ++c)
            low = _mm_min_epu16(low, _mm_load_si128(reinterpret_cast<const __m128i*>(sads + 8 * c)));
        const uint32_t row_min = static_cast<uint32_t>(_mm_extract_epi16(_mm_minpos_epu16(low), 0));
        if (row_min >= best.sad) continue;
        uint32_t i = 0;
        while (sads[xs[i] - lo] != row_min) ++i;
        best = MotionScan{xs[i], ys[j], row_min};
        if (row_min == 0) return best;
    }
    return best;
}

}  // namespace

void sad_init_avx2(SadKernels& k) {
    k.motion_scan = motion_scan_avx2;
    k.name = "avx2";
}

}  // namespace fw
