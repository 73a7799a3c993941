// AVX2 motion scan: the SSE4.1 scheme with sixteen neighbouring offsets per
// pair of mpsadbw instead of eight.
#include <immintrin.h>
#include <cstddef>

#include "orvomake/analysis/motion_scan_rows.h"
#include "orvomake/analysis/sad.h"

namespace fw {

namespace {

using motion_scan_rows::block_sad;
using motion_scan_rows::offset_range;
using motion_scan_rows::take_row;
using motion_scan_rows::two_rows;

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
        sads[hi - lo] = block_sad(b0, b1, b2, b3, row + hi, ref_stride);
        if (take_row(sads, chunks, xs, lo, ys[j], best)) return best;
    }
    return best;
}

}  // namespace

void sad_init_avx2(SadKernels& k) {
    k.motion_scan = motion_scan_avx2;
    k.name = "avx2";
}

}  // namespace fw
