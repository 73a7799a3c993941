// SSE4.1 SAD kernels: psadbw on two 8-sample rows at a time.
#include <immintrin.h>

#include "orvomake/analysis/motion_scan_rows.h"
#include "orvomake/analysis/sad.h"

namespace fw {

namespace {

using motion_scan_rows::block_sad;
using motion_scan_rows::offset_range;
using motion_scan_rows::take_row;
using motion_scan_rows::two_rows;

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
    for (ptrdiff_t y = 0; y < 8; ++y) {
        const __m128i row = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(small64 + 8 * y));
        const __m128i wide = _mm_unpacklo_epi8(row, row);
        const __m128i s0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(area256 + 32 * y));
        const __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(area256 + 32 * y + 16));
        acc = _mm_add_epi64(acc, _mm_sad_epu8(wide, s0));
        acc = _mm_add_epi64(acc, _mm_sad_epu8(wide, s1));
    }
    return hsum_sad(acc);
}

// The offset-by-offset scan for any list of offsets: the block's rows stay in
// four registers; each offset costs four psadbw with a check after every row.
MotionScan motion_scan_offsets(const uint8_t* block, ptrdiff_t block_stride, const uint8_t* origin,
                               ptrdiff_t ref_stride, const int8_t* xs, uint32_t nx, const int8_t* ys,
                               uint32_t ny) {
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
            for (ptrdiff_t k = 0; k < 4; ++k) {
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

// Full SADs of the block (rows in the low halves of `rows`) at eight
// neighbouring offsets from `r`: mpsadbw compares four block samples with
// eight windows at once, the left and right halves of each row in turn. Reads
// 16 samples of each reference row, so r + 8 must itself be an offset inside
// the plane.
inline __m128i eight_sads(const __m128i rows[8], const uint8_t* r, ptrdiff_t stride) {
    __m128i acc = _mm_setzero_si128();
    for (int y = 0; y < 8; ++y) {
        const __m128i ref = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + y * stride));
        acc = _mm_add_epi16(acc, _mm_mpsadbw_epu8(ref, rows[y], 0));
        acc = _mm_add_epi16(acc, _mm_mpsadbw_epu8(ref, rows[y], 5));
    }
    return acc;  // at most 64 * 255 per lane: no overflow
}

}  // namespace

// For a range of x offsets: the SADs of each row of offsets are all computed
// eight at a time. The scan's answer is the first offset in visiting order
// with the smallest SAD (an abandoned offset could never have won, and the
// early stop at a SAD of 0 only ends a search nothing can improve on), so a
// row is looked at offset by offset only when its minimum beats the best so
// far.
MotionScan motion_scan_sse41(const uint8_t* block, ptrdiff_t block_stride, const uint8_t* origin,
                             ptrdiff_t ref_stride, const int8_t* xs, uint32_t nx, const int8_t* ys,
                             uint32_t ny) {
    int lo = 0, hi = 0;
    if (!offset_range(xs, nx, lo, hi) || hi - lo < 8)
        return motion_scan_offsets(block, block_stride, origin, ref_stride, xs, nx, ys, ny);
    __m128i rows[8];
    for (int y = 0; y < 8; ++y)
        rows[y] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(block + y * block_stride));
    const __m128i b0 = _mm_unpacklo_epi64(rows[0], rows[1]), b1 = _mm_unpacklo_epi64(rows[2], rows[3]);
    const __m128i b2 = _mm_unpacklo_epi64(rows[4], rows[5]), b3 = _mm_unpacklo_epi64(rows[6], rows[7]);
    // SADs by x - lo; the lanes past hi stay at 0xFFFF for the row minimum.
    alignas(16) uint16_t sads[64 + 8];
    const int count = hi - lo + 1;
    const int chunks = (count + 7) / 8;
    for (int i = count; i < 8 * chunks; ++i) sads[i] = 0xFFFF;
    MotionScan best{0, 0, ~0u};
    for (uint32_t j = 0; j < ny; ++j) {
        const uint8_t* row = origin + static_cast<ptrdiff_t>(ys[j]) * ref_stride;
        // Groups of eight from lo while their reads stay inside; the last
        // group ends just before hi (overlapping the one before), and hi
        // itself is summed on its own.
        for (int x0 = lo;; x0 += 8) {
            const int at = x0 + 8 <= hi ? x0 : hi - 8;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(sads + (at - lo)),
                             eight_sads(rows, row + at, ref_stride));
            if (at != x0 || x0 + 8 == hi) break;
        }
        sads[hi - lo] = block_sad(b0, b1, b2, b3, row + hi, ref_stride);
        if (take_row(sads, chunks, xs, lo, ys[j], best)) return best;
    }
    return best;
}

void sad_init_sse41(SadKernels& k) {
    k = SadKernels{sad8x8_limit_sse41, sad64_sse41, sad_enlarged_sse41, motion_scan_sse41, "sse4.1"};
}

}  // namespace fw
