// SSE4.1 coefficient bit count. Each quad of scan positions 4q .. 4q + 3 is an
// aligned 2 x 2 square of the block, so the quads are found in block order
// without reordering: two rows at a time give the maximum magnitude of four
// squares by one vertical and one horizontal max step, and the zero lanes of
// all 64 positions come from one compare mask.
#include <immintrin.h>

#include "common/plane/coeffs.h"
#include "common/plane/scan_tables.h"

namespace fw {

namespace {

// Quad of each 2 x 2 square (index 4 * (row / 2) + column / 2), or -1 when the
// scan does not pair quads with squares.
struct SquareQuads {
    int8_t quad[16] = {};
    bool valid = true;
    constexpr SquareQuads() {
        for (int8_t& q : quad) q = -1;
        for (int j = 0; j < 16; ++j) {
            const int p =
                kScan[ptrdiff_t{4} * j] & ~9;  // top left corner of the square of the first position
            bool seen[4] = {};
            for (int i = 0; i < 4; ++i) {
                const int d = kScan[4 * j + i] - p;
                const int lane = d == 0 ? 0 : d == 1 ? 1 : d == 8 ? 2 : d == 9 ? 3 : -1;
                if (lane < 0 || seen[lane])
                    valid = false;
                else
                    seen[lane] = true;
            }
            const int square = 4 * (p / 16) + (p % 8) / 2;
            if (quad[square] >= 0) valid = false;
            quad[square] = static_cast<int8_t>(j);
        }
    }
};

constexpr SquareQuads kSquareQuads{};
static_assert(kSquareQuads.valid, "the SSE4.1 bit count needs the scan's quads to be 2 x 2 squares");

// Zero lanes among the four bits of a square (two of each row).
constexpr uint8_t kZeroLanes[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};

}  // namespace

uint32_t coefficient_bits_sse41(const int16_t coeffs[64]) {
    const SquareQuads& sq = kSquareQuads;
    const auto load = [&](int row) {
        return _mm_abs_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(coeffs + ptrdiff_t{8} * row)));
    };
    const __m128i zero = _mm_setzero_si128();
    CoefficientQuads q;
    uint64_t zero_mask = 0;  // bit i: block position i is zero (the DC counts as zero)
    for (int a = 0; a < 4; ++a) {
        // -32768 becomes 0x8000: read as unsigned it is the true magnitude.
        __m128i top = load(2 * a);
        if (a == 0) top = _mm_blend_epi16(top, zero, 1);  // the DC is not part of the coefficient data
        const __m128i bottom = load(2 * a + 1);
        __m128i m = _mm_max_epu16(top, bottom);
        m = _mm_max_epu16(m, _mm_shufflehi_epi16(_mm_shufflelo_epi16(m, 0xB1), 0xB1));
        q.top[sq.quad[4 * a + 0]] = static_cast<uint32_t>(_mm_extract_epi16(m, 0));
        q.top[sq.quad[4 * a + 1]] = static_cast<uint32_t>(_mm_extract_epi16(m, 2));
        q.top[sq.quad[4 * a + 2]] = static_cast<uint32_t>(_mm_extract_epi16(m, 4));
        q.top[sq.quad[4 * a + 3]] = static_cast<uint32_t>(_mm_extract_epi16(m, 6));
        const __m128i z = _mm_packs_epi16(_mm_cmpeq_epi16(top, zero), _mm_cmpeq_epi16(bottom, zero));
        zero_mask |= uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(z))} << (16 * a);
    }
    for (int a = 0; a < 4; ++a) {
        for (int b = 0; b < 4; ++b) {
            const uint32_t shift = 16 * a + 2 * b;
            const uint32_t lanes =
                static_cast<uint32_t>(((zero_mask >> shift) & 3) | (((zero_mask >> (shift + 8)) & 3) << 2));
            q.nonzero[sq.quad[4 * a + b]] = 4u - kZeroLanes[lanes];
        }
    }
    return coefficient_bits_of_quads(q);
}

}  // namespace fw
