// Staircase, convex hull and thinning of candidate lists. Lists are short (a
// few hundred at most), so the quadratic scans stay cheap.
#include "orvomake/analysis/hull.h"

#include <algorithm>

#include "orvomake/analysis/candidate_buffer.h"

namespace fw {

namespace {

// Index of the candidate with the fewest bits (ties: smaller error) among those
// in c[from..n) that have more bits and a smaller error than `last`, or n.
uint32_t next_step(const Candidate* c, uint32_t from, uint32_t n, const Candidate& last) {
    uint32_t pick = n;
    for (uint32_t i = from; i < n; ++i) {
        if (c[i].bits <= last.bits || c[i].error >= last.error) continue;
        if (pick == n || c[i].bits < c[pick].bits ||
            (c[i].bits == c[pick].bits && c[i].error < c[pick].error))
            pick = i;
    }
    return pick;
}

uint32_t first_cheapest(const Candidate* c, uint32_t n) {
    uint32_t pick = 0;
    for (uint32_t i = 1; i < n; ++i)
        if (c[i].bits < c[pick].bits || (c[i].bits == c[pick].bits && c[i].error < c[pick].error)) pick = i;
    return pick;
}

// Moves c[pick] to position `kept`; the candidates not yet taken keep their
// relative order, so ties keep going to the earlier one.
void take(Candidate* c, uint32_t kept, uint32_t pick) {
    const Candidate chosen = c[pick];
    for (uint32_t i = pick; i > kept; --i) c[i] = c[i - 1];
    c[kept] = chosen;
}

// The order of (bits, error, position) when every bits value is below 2^23:
// the three fields packed into one 64-bit key (23 + 32 + 9 bits) sort with
// plain integer compares. The first candidate in that order is always kept,
// and every later one whose error is not below its error never is, so those
// are left out. Writes the positions of the others to `order` and returns
// their count.
uint32_t sort_packed(const Candidate* c, uint32_t n, uint32_t* order) {
    static_assert(kCandidateCapacity <= 512, "positions take 9 bits of the key");
    uint64_t keys[kCandidateCapacity];
    uint64_t first = ~uint64_t{0};
    for (uint32_t i = 0; i < n; ++i) {
        keys[i] = uint64_t{c[i].bits} << 41 | uint64_t{c[i].error} << 9 | i;
        first = std::min(first, keys[i]);
    }
    const uint32_t first_error = static_cast<uint32_t>(first >> 9);
    uint32_t m = 0;
    for (uint32_t i = 0; i < n; ++i)
        if (keys[i] == first || c[i].error < first_error) keys[m++] = keys[i];
    std::sort(keys, keys + m);
    for (uint32_t i = 0; i < m; ++i) order[i] = static_cast<uint32_t>(keys[i] & 511);
    return m;
}

}  // namespace

uint32_t candidate_staircase(Candidate* c, uint32_t n) {
    if (n == 0) return 0;
    if (n > kCandidateCapacity) {
        // Not reached by the analysis; the direct form needs no scratch.
        take(c, 0, first_cheapest(c, n));
        uint32_t kept = 1;
        while (c[kept - 1].error != 0) {
            const uint32_t pick = next_step(c, kept, n, c[kept - 1]);
            if (pick == n) break;
            take(c, kept++, pick);
        }
        return kept;
    }
    // In order of (bits, error, position) the next step after a kept candidate
    // is the first later one with more bits and a smaller error, so one sort
    // and one pass give the staircase.
    Candidate copy[kCandidateCapacity];
    uint32_t all_bits = 0;
    for (uint32_t i = 0; i < n; ++i) {
        copy[i] = c[i];
        all_bits |= c[i].bits;
    }
    uint32_t order[kCandidateCapacity];
    uint32_t m = n;
    if (all_bits < (1u << 23)) {
        m = sort_packed(copy, n, order);
    } else {
        struct Key {
            uint32_t bits, error, index;
        };
        Key keys[kCandidateCapacity];
        for (uint32_t i = 0; i < n; ++i) keys[i] = Key{c[i].bits, c[i].error, i};
        std::sort(keys, keys + n, [](const Key& a, const Key& b) {
            if (a.bits != b.bits) return a.bits < b.bits;
            if (a.error != b.error) return a.error < b.error;
            return a.index < b.index;
        });
        for (uint32_t i = 0; i < n; ++i) order[i] = keys[i].index;
    }
    uint32_t kept = 0;
    for (uint32_t i = 0; i < m; ++i) {
        const Candidate& x = copy[order[i]];
        if (kept > 0 && (x.bits <= c[kept - 1].bits || x.error >= c[kept - 1].error)) continue;
        c[kept++] = x;
        if (x.error == 0) break;
    }
    return kept;
}

uint32_t candidate_hull(Candidate* c, uint32_t n) {
    if (n == 0) return 0;
    // Every hull point is on the staircase (a candidate beaten in both bits
    // and error by another would lose the slope comparison to it), and the
    // staircase keeps the first of equal candidates as the hull does; so the
    // hull is built over the staircase only. Its points come in order of
    // strictly increasing bits and strictly decreasing error, so one pass
    // builds the hull as a chain: a point is dropped when the descent into it
    // is less steep than the descent out of it to the next point. Points on a
    // straight stretch stay, as the steepest step with the fewest extra bits
    // visits each of them.
    n = candidate_staircase(c, n);
    uint32_t kept = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const Candidate r = c[i];
        while (kept >= 2) {
            const Candidate& a = c[kept - 2];
            const Candidate& b = c[kept - 1];
            // Compare slopes gain / cost exactly.
            const uint64_t gain_in = a.error - b.error, cost_in = b.bits - a.bits;
            const uint64_t gain_out = b.error - r.error, cost_out = r.bits - b.bits;
            if (static_cast<unsigned __int128>(gain_in) * cost_out >=
                static_cast<unsigned __int128>(gain_out) * cost_in)
                break;
            --kept;
        }
        c[kept++] = r;
    }
    return kept;
}

uint32_t candidate_thin(Candidate* c, uint32_t n, uint32_t limit) {
    if (n <= limit || limit < 2) return n <= limit ? n : limit;
    for (uint32_t k = 1; k < limit; ++k) c[k] = c[static_cast<uint64_t>(k) * (n - 1) / (limit - 1)];
    return limit;
}

uint32_t record_hull(BlockAnalysis& rec) {
    Candidate c[kMaxBlockCandidates];
    const uint32_t n = rec.count < kMaxBlockCandidates ? rec.count : kMaxBlockCandidates;
    for (uint32_t i = 0; i < n; ++i) c[i] = Candidate{rec.bits[i], rec.error[i], rec.param[i], rec.type[i]};
    const uint32_t kept = candidate_hull(c, n);
    for (uint32_t i = 0; i < kept; ++i) {
        rec.type[i] = c[i].type;
        rec.param[i] = c[i].param;
        rec.bits[i] = c[i].bits;
        rec.error[i] = c[i].error;
    }
    rec.count = static_cast<uint8_t>(kept);
    rec.current = 0;
    return kept;
}

}  // namespace fw
