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
        if (pick == n || c[i].bits < c[pick].bits || (c[i].bits == c[pick].bits && c[i].error < c[pick].error))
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
    struct Key {
        uint32_t bits, error, index;
    };
    Key keys[kCandidateCapacity];
    Candidate copy[kCandidateCapacity];
    for (uint32_t i = 0; i < n; ++i) {
        keys[i] = Key{c[i].bits, c[i].error, i};
        copy[i] = c[i];
    }
    std::sort(keys, keys + n, [](const Key& a, const Key& b) {
        if (a.bits != b.bits) return a.bits < b.bits;
        if (a.error != b.error) return a.error < b.error;
        return a.index < b.index;
    });
    uint32_t kept = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const Candidate& x = copy[keys[i].index];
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
    // slope search runs over the staircase only.
    n = candidate_staircase(c, n);
    take(c, 0, first_cheapest(c, n));
    uint32_t kept = 1;
    for (;;) {
        const Candidate last = c[kept - 1];
        uint32_t pick = n;
        uint64_t pick_gain = 0, pick_cost = 0;
        for (uint32_t i = kept; i < n; ++i) {
            if (c[i].bits <= last.bits || c[i].error >= last.error) continue;
            const uint64_t gain = last.error - c[i].error;
            const uint64_t cost = c[i].bits - last.bits;
            if (pick == n) {
                pick = i;
                pick_gain = gain;
                pick_cost = cost;
                continue;
            }
            // Compare slopes gain / cost exactly.
            const unsigned __int128 lhs = static_cast<unsigned __int128>(gain) * pick_cost;
            const unsigned __int128 rhs = static_cast<unsigned __int128>(pick_gain) * cost;
            if (lhs > rhs || (lhs == rhs && cost < pick_cost)) {
                pick = i;
                pick_gain = gain;
                pick_cost = cost;
            }
        }
        if (pick == n) break;
        take(c, kept++, pick);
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
