// SSE4.1 coefficient bit count. Each quad of scan positions 4q .. 4q + 3 is an
// aligned 2 x 2 square of the block, so the quads are found in block order
// without reordering: two rows at a time give the maximum magnitude of four
// squares by one vertical and one horizontal max step, its level through the
// float exponent, and the non-zero count of each square by compares.
#include <immintrin.h>
#include <cstddef>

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

// Square of each quad: the inverse of kSquareQuads.
struct QuadSquares {
    int8_t square[16] = {};
    constexpr QuadSquares() {
        for (int sq = 0; sq < 16; ++sq) square[kSquareQuads.quad[sq]] = static_cast<int8_t>(sq);
    }
};
constexpr QuadSquares kQuadSquares{};

// Per 2 x 2 square, for the two block rows 2a and 2a + 1: the level of the
// largest magnitude (its highest set bit, -1 when all four are zero) and how
// many of the four are non-zero, each as four 32-bit lanes.
inline void square_stats(__m128i top, __m128i bottom, __m128i& level, __m128i& nonzero) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i low16 = _mm_set1_epi32(0xFFFF);
    // Magnitudes read as unsigned: -32768 becomes 0x8000, its true size.
    __m128i m = _mm_max_epu16(top, bottom);
    m = _mm_and_si128(_mm_max_epu16(m, _mm_shufflehi_epi16(_mm_shufflelo_epi16(m, 0xB1), 0xB1)), low16);
    // Highest set bit through the float exponent (exact below 2^24); 0 gives
    // -127, held at -1.
    const __m128i exponent = _mm_srli_epi32(_mm_castps_si128(_mm_cvtepi32_ps(m)), 23);
    level = _mm_max_epi32(_mm_sub_epi32(exponent, _mm_set1_epi32(127)), _mm_set1_epi32(-1));
    // Per column 2 minus its zero lanes (each compare gives -1), then summed
    // over the square's two columns.
    __m128i n = _mm_add_epi16(_mm_add_epi16(_mm_cmpeq_epi16(top, zero), _mm_cmpeq_epi16(bottom, zero)),
                              _mm_set1_epi16(2));
    n = _mm_add_epi16(n, _mm_shufflehi_epi16(_mm_shufflelo_epi16(n, 0xB1), 0xB1));
    nonzero = _mm_and_si128(n, low16);
}

}  // namespace

// The count of coefficient_bits_of_quads, rewritten on the levels: the level
// of an OR of magnitudes is the largest of their levels, and a quad handled
// on its own adds l1 + 1 when zero and l1 + 1 + 3 * level + 4 + non-zero
// positions otherwise.
uint32_t coefficient_bits_sse41(const int16_t coeffs[64]) {
    const auto load = [&](int row) {
        return _mm_abs_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(coeffs + ptrdiff_t{8} * row)));
    };
    alignas(16) int32_t level_of[16];    // by square
    alignas(16) int32_t nonzero_of[16];  // by square
    __m128i widest = _mm_set1_epi32(-1);
    for (int a = 0; a < 4; ++a) {
        __m128i top = load(2 * a);
        if (a == 0) top = _mm_blend_epi16(top, _mm_setzero_si128(), 1);  // the DC is not part of the data
        __m128i level, nonzero;
        square_stats(top, load(2 * a + 1), level, nonzero);
        widest = _mm_max_epi32(widest, level);
        _mm_store_si128(reinterpret_cast<__m128i*>(level_of + std::ptrdiff_t{4} * a), level);
        _mm_store_si128(reinterpret_cast<__m128i*>(nonzero_of + std::ptrdiff_t{4} * a), nonzero);
    }
    widest = _mm_max_epi32(widest, _mm_shuffle_epi32(widest, 0x4E));
    widest = _mm_max_epi32(widest, _mm_shuffle_epi32(widest, 0xB1));
    const int s = _mm_cvtsi128_si32(widest);  // level of the first pass
    if (s >= 15) return 0;                    // a magnitude of 2^15 cannot be coded
    const int8_t* sq = kQuadSquares.square;
    const auto level = [&](int quad) { return level_of[sq[quad]]; };
    const auto nonzero = [&](int quad) { return nonzero_of[sq[quad]]; };

    int bits = 8;  // plane count and quantiser index
    if (s >= 0) bits += 3 * (s + 1) + nonzero(0);
    for (int g : {1, 6, 11}) {
        int l1 = -1;
        for (int j = g + 1; j <= g + 4; ++j) l1 = level(j) > l1 ? level(j) : l1;
        const int l0 = level(g) > l1 ? level(g) : l1;
        if (l0 < 0) {
            bits += s + 1;
            continue;
        }
        bits += s - l0 + 1 + 4 * (l0 + 1) + nonzero(g);
        if (l1 < 0) {
            bits += l0 + 1;
            continue;
        }
        bits += l0 - l1 + 1 + 4 * (l1 + 1);
        for (int j = g + 1; j <= g + 4; ++j)
            if (level(j) >= 0) bits += 3 * level(j) + 4 + nonzero(j);
    }
    return static_cast<uint32_t>(bits);
}

}  // namespace fw
