// RUN block pattern choice, grouping under a tolerance, and run cutting.
#include "orvomake/analysis/run_coding.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include <emmintrin.h>

#include "common/plane/scan_tables.h"
#include "orvomake/analysis/run_kernels.h"

namespace fw {

uint32_t run_choose_pattern(const uint8_t block[64]) { return run_kernels().choose_pattern(block); }

void run_gather(const uint8_t block[64], uint32_t p, uint8_t seq[64]) {
    const uint8_t* order = kRunPatterns[p & 15];
    for (int k = 0; k < 64; ++k) seq[k] = block[order[k]];
}

void run_scatter(const uint8_t seq[64], uint32_t p, uint8_t block[64]) {
    const uint8_t* order = kRunPatterns[p & 15];
    for (int k = 0; k < 64; ++k) block[order[k]] = seq[k];
}

uint32_t run_group_medians(const uint8_t seq[64], uint32_t tolerance, uint8_t out[64]) {
    uint32_t next = 256;
    uint32_t i = 0;
    while (i < 64) {
        const uint32_t start = i;
        uint32_t lo = seq[i], hi = seq[i];
        ++i;
        while (i < 64 && i - start < 16) {
            const uint32_t v = seq[i];
            const uint32_t nlo = std::min(lo, v), nhi = std::max(hi, v);
            if (nhi - nlo > tolerance) {
                next = std::min(next, nhi - nlo);
                break;
            }
            lo = nlo;
            hi = nhi;
            ++i;
        }
        const uint8_t m = lo == hi ? static_cast<uint8_t>(lo) : median16_c(seq + start, i - start);
        std::fill(out + start, out + i, m);
    }
    return next;
}

namespace {

// v in the lanes of `inside`, `other` elsewhere.
inline __m128i select(__m128i inside, __m128i v, __m128i other) {
    return _mm_or_si128(_mm_and_si128(inside, v), _mm_andnot_si128(inside, other));
}

// The median of up to 16 samples; two or three without sorting.
inline uint8_t small_median(const uint8_t* v, uint32_t n, const RunKernels& kernels) {
    if (n == 2) return static_cast<uint8_t>((v[0] + v[1]) >> 1);
    if (n == 3) return std::max(std::min(v[0], v[1]), std::min(std::max(v[0], v[1]), v[2]));
    return kernels.median16(v, n);
}

alignas(16) constexpr uint8_t kLaneIndex[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

inline __m128i lane_index() { return _mm_load_si128(reinterpret_cast<const __m128i*>(kLaneIndex)); }

}  // namespace

RunGrouper::RunGrouper(const uint8_t seq[64]) : kernels_(run_kernels()) {
    std::memcpy(seq_, seq, 64);
    std::memset(seq_ + 64, 0, sizeof seq_ - 64);
    std::fill(found_under_, found_under_ + 64, ~0u);  // nothing found yet
    std::fill(starts_by_stop_, starts_by_stop_ + 257, uint64_t{0});
    // Running minimum and maximum over the 16 lanes from each start by
    // doubling steps; for the minimum the lanes shifted in are 255.
    const __m128i lanes = lane_index();
    __m128i low_lanes[4];
    for (int i = 0; i < 4; ++i)
        low_lanes[i] = _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(1 << i)), lanes);
    for (uint32_t s = 0; s < 64; ++s) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(seq_ + s));
        __m128i lo = v, hi = v;
        lo = _mm_min_epu8(lo, _mm_or_si128(_mm_slli_si128(lo, 1), low_lanes[0]));
        hi = _mm_max_epu8(hi, _mm_slli_si128(hi, 1));
        lo = _mm_min_epu8(lo, _mm_or_si128(_mm_slli_si128(lo, 2), low_lanes[1]));
        hi = _mm_max_epu8(hi, _mm_slli_si128(hi, 2));
        lo = _mm_min_epu8(lo, _mm_or_si128(_mm_slli_si128(lo, 4), low_lanes[2]));
        hi = _mm_max_epu8(hi, _mm_slli_si128(hi, 4));
        lo = _mm_min_epu8(lo, _mm_or_si128(_mm_slli_si128(lo, 8), low_lanes[3]));
        hi = _mm_max_epu8(hi, _mm_slli_si128(hi, 8));
        // Lanes past the end of the sequence read 255.
        const __m128i past =
            _mm_cmpgt_epi8(lanes, _mm_set1_epi8(static_cast<char>(63 - static_cast<int>(s))));
        _mm_store_si128(reinterpret_cast<__m128i*>(spread_[s]), _mm_or_si128(_mm_sub_epi8(hi, lo), past));
    }
}

RunGrouper::RunGrouper(const uint8_t seq[64], const uint8_t area256[256], uint32_t pattern)
    : RunGrouper(seq) {
    enlarged_ = true;
    const uint8_t* order = kRunPatterns[pattern & 15];
    for (std::size_t k = 0; k < 64; ++k) {
        const uint8_t* a =
            area256 + std::ptrdiff_t{32} * (order[k] >> 3) + std::ptrdiff_t{2} * (order[k] & 7);
        area_[4 * k] = a[0];
        area_[4 * k + 1] = a[1];
        area_[4 * k + 2] = a[16];
        area_[4 * k + 3] = a[17];
    }
    std::memset(area_ + 256, 0, sizeof area_ - 256);
}

void RunGrouper::find_group(uint32_t start, uint32_t tolerance) {
    const __m128i lanes = lane_index();
    // The group takes every sample whose spread from the start stays within
    // the tolerance (a prefix, as spreads only grow), at most 16 and not past
    // the end.
    const __m128i t = _mm_set1_epi8(static_cast<char>(std::min<uint32_t>(tolerance, 255)));
    const __m128i sp = _mm_load_si128(reinterpret_cast<const __m128i*>(spread_[start]));
    const uint32_t within = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(sp, t), sp)));
    const uint32_t room = std::min<uint32_t>(16, 64 - start);
    // The lanes within are a prefix: count its trailing ones.
    const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(__builtin_ctz(~within)), room);
    found_under_[start] = tolerance;
    length_[start] = static_cast<uint8_t>(n);
    stop_[start] = static_cast<uint16_t>(n < room ? spread_[start][n] : 256);
    const bool equal = spread_[start][n - 1] == 0;
    if (equal && !enlarged_) {
        median_[start] = seq_[start];  // equal samples: no error
        error_[start] = 0;
        return;
    }
    const uint8_t m = equal ? seq_[start] : small_median(seq_ + start, n, kernels_);
    const __m128i median = _mm_set1_epi8(static_cast<char>(m));
    __m128i sad;
    if (!enlarged_) {
        // SAD of the group against its median: the lanes past the group are
        // replaced by the median so that they add nothing.
        const __m128i inside = _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(n)), lanes);
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(seq_ + start));
        sad = _mm_sad_epu8(select(inside, v, median), median);
    } else {
        // The same over the four area samples of each position.
        sad = _mm_setzero_si128();
        const uint8_t* a = area_ + std::size_t{4} * start;
        for (uint32_t left = 4 * n; left > 0; left -= std::min<uint32_t>(left, 16), a += 16) {
            const __m128i inside =
                _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(std::min<uint32_t>(left, 16))), lanes);
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
            sad = _mm_add_epi64(sad, _mm_sad_epu8(select(inside, v, median), median));
        }
    }
    median_[start] = m;
    error_[start] = static_cast<uint16_t>(_mm_cvtsi128_si32(sad) + _mm_cvtsi128_si32(_mm_srli_si128(sad, 8)));
}

uint32_t RunGrouper::group(uint32_t tolerance, uint8_t out[64], uint32_t& error) {
    const uint32_t next = regroup(tolerance, error);
    std::memcpy(out, grouped(), 64);
    return next;
}

void RunGrouper::add_group(uint32_t start, int median_before) {
    const uint64_t bit = uint64_t{1} << start;
    starts_ |= bit;
    if (median_[start] == median_before) joined_ |= bit;
    error_sum_ += error_[start];
    starts_by_stop_[stop_[start]] |= bit;
    stops_used_[stop_[start] >> 6] |= uint64_t{1} << (stop_[start] & 63);
}

void RunGrouper::drop_group(uint32_t start) {
    const uint64_t bit = uint64_t{1} << start;
    starts_ &= ~bit;
    joined_ &= ~bit;
    error_sum_ -= error_[start];
    uint64_t& same_stop = starts_by_stop_[stop_[start]];
    same_stop &= ~bit;
    if (same_stop == 0) stops_used_[stop_[start] >> 6] &= ~(uint64_t{1} << (stop_[start] & 63));
}

uint32_t RunGrouper::regroup(uint32_t tolerance, uint32_t& error) {
    // The groups that change: those stopped by a spread within the new
    // tolerance; all of them when the tolerance dropped.
    uint64_t pending = 0;
    if (!any_step_ || tolerance < last_tolerance_) {
        for (uint64_t s = starts_; s != 0; s &= s - 1) drop_group(static_cast<uint32_t>(__builtin_ctzll(s)));
        pending = 1;  // regroup from position 0
    } else {
        const uint32_t top = std::min<uint32_t>(tolerance, 256);
        for (uint32_t w = 0; w <= top >> 6; ++w) {
            uint64_t used = stops_used_[w];
            if (w == top >> 6) used &= ~uint64_t{0} >> (63 - (top & 63));
            for (; used != 0; used &= used - 1)
                pending |= starts_by_stop_[64 * w + static_cast<uint32_t>(__builtin_ctzll(used))];
        }
    }
    while (pending != 0) {
        uint32_t p = static_cast<uint32_t>(__builtin_ctzll(pending));
        const uint64_t below = starts_ & ((uint64_t{1} << p) - 1);
        int median_before = below ? median_[63 - __builtin_clzll(below)] : -1;
        for (;;) {
            if ((starts_ >> p) & 1) drop_group(p);
            // A group found before is still the group under tolerances from
            // the one it was found under up to below its stopping spread.
            if (!(found_under_[p] <= tolerance && tolerance < stop_[p])) find_group(p, tolerance);
            add_group(p, median_before);
            median_before = median_[p];
            const uint32_t end = p + length_[p];
            // The old groups starting inside the new one are gone.
            const uint64_t inside =
                end >= 64 ? ~((uint64_t{2} << p) - 1) : ((uint64_t{1} << end) - (uint64_t{2} << p));
            for (uint64_t s = starts_ & inside; s != 0; s &= s - 1)
                drop_group(static_cast<uint32_t>(__builtin_ctzll(s)));
            p = end;
            if (p >= 64) break;
            if (((starts_ >> p) & 1) && stop_[p] > tolerance) {
                // Back on an old group that stays: only whether its median
                // repeats the one before it may have changed.
                const uint64_t bit = uint64_t{1} << p;
                joined_ = median_[p] == median_before ? joined_ | bit : joined_ & ~bit;
                break;
            }
        }
        pending &= p >= 64 ? 0 : ~((uint64_t{1} << p) - 1);
    }
    any_step_ = true;
    last_tolerance_ = tolerance;
    out_valid_ = false;
    error = error_sum_;
    for (uint32_t w = 0;; ++w)
        if (stops_used_[w] != 0) return 64 * w + static_cast<uint32_t>(__builtin_ctzll(stops_used_[w]));
}

const uint8_t* RunGrouper::grouped() {
    if (!out_valid_) {
        // 16 copies of each median: the ones past the group are overwritten
        // by the groups that follow, or land in the padding.
        for (uint64_t s = starts_; s != 0; s &= s - 1) {
            const uint32_t start = static_cast<uint32_t>(__builtin_ctzll(s));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out_ + start),
                             _mm_set1_epi8(static_cast<char>(median_[start])));
        }
        out_valid_ = true;
    }
    return out_;
}

void run_cut(const uint8_t seq[64], RunCut& cut) {
    cut.count = 0;
    cut.last_single = false;
    uint32_t pos = 0;
    while (pos < 64) {
        if (pos == 63) {
            cut.last_single = true;
            break;
        }
        uint32_t len = 1;
        bool fill = seq[pos] == seq[pos + 1];
        if (fill) {
            while (len < 16 && pos + len < 64 && seq[pos + len] == seq[pos]) ++len;
        } else {
            while (len < 16 && pos + len < 63 && seq[pos + len] != seq[pos + len + 1]) ++len;
            if (pos + len == 63 && len < 16) ++len;
        }
        cut.runs[cut.count++] = RunSegment{static_cast<uint8_t>(pos), static_cast<uint8_t>(len), fill};
        pos += len;
    }
}

uint32_t run_bits(const uint8_t seq[64], const CostModel& costs) {
    // The cut of run_cut, counted on a mask of equal neighbours: bit k is set
    // when seq[k] == seq[k + 1] (bit 63 clear).
    uint64_t equal = 0;
    for (int k = 0; k < 48; k += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(seq + k));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(seq + k + 1));
        equal |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)))) << k;
    }
    const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(seq + 48));
    const uint32_t tail =
        static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(last, _mm_srli_si128(last, 1))));
    equal |= static_cast<uint64_t>(tail & 0x7FFFu) << 48;
    return run_bits_of_equal(equal, costs);
}

uint32_t run_bits_of_equal(uint64_t equal, const CostModel& costs) {
    // Literal runs also stop at position 63.
    const uint64_t stops = equal | (uint64_t{1} << 63);

    uint32_t runs = 0, colors = 0;
    uint32_t pos = 0;
    while (pos < 63) {
        uint32_t len;
        if ((equal >> pos) & 1) {
            // Every following sample equal to the first: the run of set bits.
            len = std::min<uint32_t>(16, 1 + static_cast<uint32_t>(__builtin_ctzll(~(equal >> pos))));
            colors += 1;
        } else {
            len = std::min<uint32_t>(16, static_cast<uint32_t>(__builtin_ctzll(stops >> pos)));
            if (pos + len == 63 && len < 16) ++len;
            colors += len;
        }
        ++runs;
        pos += len;
    }
    if (pos == 63) colors += 1;  // the lone last sample
    return 4 * 256 + runs * (256 + costs.run) + colors * costs.color;
}

}  // namespace fw
