// SSE4.1 RUN kernels. Pattern choice gathers each pattern's path with pshufb
// from the block's four 16-byte quarters and sums the steps with psadbw.
// Medians of up to 16 samples come from a bitonic sorting network in one
// register.
#include <immintrin.h>

#include <cstddef>

#include "common/plane/scan_tables.h"
#include "orvomake/analysis/run_kernels.h"

namespace fw {

namespace {

// For pattern p, output chunk c (16 steps) and source quarter q: the pshufb
// control that picks from quarter q the samples it holds (others zeroed).
struct GatherMasks {
    alignas(16) uint8_t m[16][4][4][16] = {};
    constexpr GatherMasks() {
        for (int p = 0; p < 16; ++p)
            for (int c = 0; c < 4; ++c)
                for (int q = 0; q < 4; ++q)
                    for (int i = 0; i < 16; ++i) {
                        const int idx = kRunPatterns[p][16 * c + i];
                        m[p][c][q][i] = (idx >> 4) == q ? static_cast<uint8_t>(idx & 15) : 0x80;
                    }
    }
};

constexpr GatherMasks kGatherMasks{};

inline __m128i absdiff(__m128i a, __m128i b) {
    return _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a));
}

uint32_t choose_pattern_sse41(const uint8_t block[64]) {
    const GatherMasks& gm = kGatherMasks;
    __m128i q[4];
    for (ptrdiff_t i = 0; i < 4; ++i)
        q[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i));
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi8(1);
    uint32_t best = 0, best_cost = ~0u;
    for (int p = 0; p < 16; ++p) {
        alignas(16) uint8_t seq[80];
        for (ptrdiff_t c = 0; c < 4; ++c) {
            const uint8_t(*m)[16] = gm.m[p][c];
            __m128i v = _mm_shuffle_epi8(q[0], _mm_load_si128(reinterpret_cast<const __m128i*>(m[0])));
            v = _mm_or_si128(v,
                             _mm_shuffle_epi8(q[1], _mm_load_si128(reinterpret_cast<const __m128i*>(m[1]))));
            v = _mm_or_si128(v,
                             _mm_shuffle_epi8(q[2], _mm_load_si128(reinterpret_cast<const __m128i*>(m[2]))));
            v = _mm_or_si128(v,
                             _mm_shuffle_epi8(q[3], _mm_load_si128(reinterpret_cast<const __m128i*>(m[3]))));
            _mm_store_si128(reinterpret_cast<__m128i*>(seq + 16 * c), v);
        }
        seq[64] = seq[63];  // the step past the end is 0
        __m128i sum = zero;
        __m128i zero_steps = zero;  // per-lane 1 for a zero step, summed by psadbw
        for (ptrdiff_t c = 0; c < 4; ++c) {
            const __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(seq + 16 * c));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(seq + 16 * c + 1));
            const __m128i d = absdiff(a, b);
            sum = _mm_add_epi64(sum, _mm_sad_epu8(d, zero));
            zero_steps =
                _mm_add_epi64(zero_steps, _mm_sad_epu8(_mm_and_si128(_mm_cmpeq_epi8(d, zero), one), zero));
        }
        // 64 lanes were compared, the last one a zero step by construction.
        const uint32_t zeros = static_cast<uint32_t>(_mm_cvtsi128_si32(zero_steps)) +
                               static_cast<uint32_t>(_mm_extract_epi16(zero_steps, 4));
        const uint32_t cost = static_cast<uint32_t>(_mm_cvtsi128_si32(sum)) +
                              static_cast<uint32_t>(_mm_extract_epi16(sum, 4)) + (64 - zeros);
        if (cost < best_cost) {
            best_cost = cost;
            best = static_cast<uint32_t>(p);
        }
    }
    return best;
}

// Bitonic sorting network over the 16 byte lanes of one register: ten
// compare-exchange stages, each a partner shuffle, min, max and a blend. The
// stages are written out so that every control comes from a constant table.
struct SortTables {
    alignas(16) uint8_t partner[4][16];    // by log2(j): lane i <- lane i ^ j
    alignas(16) uint8_t take_min[10][16];  // per stage: 0xFF where the lane keeps the minimum
};

constexpr SortTables make_sort_tables() {
    SortTables t{};
    for (int lj = 0; lj < 4; ++lj)
        for (int i = 0; i < 16; ++i) t.partner[lj][i] = static_cast<uint8_t>(i ^ (1 << lj));
    int stage = 0;
    for (int k = 2; k <= 16; k <<= 1)
        for (int j = k >> 1; j > 0; j >>= 1, ++stage)
            for (int i = 0; i < 16; ++i)
                t.take_min[stage][i] = (((i & j) == 0) == ((i & k) == 0)) ? 0xFF : 0x00;
    return t;
}

constexpr SortTables kSort = make_sort_tables();
alignas(16) constexpr uint8_t kLaneIndex[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// One compare-exchange stage between lanes i and i ^ (1 << lj).
inline __m128i exchange(__m128i v, int lj, int stage) {
    const __m128i other =
        _mm_shuffle_epi8(v, _mm_load_si128(reinterpret_cast<const __m128i*>(kSort.partner[lj])));
    const __m128i mask = _mm_load_si128(reinterpret_cast<const __m128i*>(kSort.take_min[stage]));
    return _mm_blendv_epi8(_mm_max_epu8(v, other), _mm_min_epu8(v, other), mask);
}

uint8_t median16_sse41(const uint8_t* p, uint32_t n) {
    // Lanes past n become 255 and sort behind every real sample.
    const __m128i lanes = _mm_load_si128(reinterpret_cast<const __m128i*>(kLaneIndex));
    const __m128i past = _mm_cmpgt_epi8(lanes, _mm_set1_epi8(static_cast<char>(n - 1)));
    __m128i v = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), past);
    v = exchange(v, 0, 0);  // sorted pairs
    v = exchange(v, 1, 1);  // sorted fours
    v = exchange(v, 0, 2);
    v = exchange(v, 2, 3);  // sorted eights
    v = exchange(v, 1, 4);
    v = exchange(v, 0, 5);
    v = exchange(v, 3, 6);  // all sixteen
    v = exchange(v, 2, 7);
    v = exchange(v, 1, 8);
    v = exchange(v, 0, 9);
    alignas(16) uint8_t sorted[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(sorted), v);
    if (n & 1) return sorted[n / 2];
    return static_cast<uint8_t>((sorted[n / 2 - 1] + sorted[n / 2]) >> 1);
}

}  // namespace

void run_init_sse41(RunKernels& k) { k = RunKernels{choose_pattern_sse41, median16_sse41, "sse4.1"}; }

}  // namespace fw
