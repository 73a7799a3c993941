// Reductions of a candidate list: the staircase of strict improvements, the
// lower convex hull, and the thinning to a fixed number of candidates.
#pragma once

#include <cstdint>

#include "orvomake/analysis/analysis_types.h"

namespace fw {

// Keeps, in order of increasing bits, the candidate with the fewest bits (ties:
// smaller error), then repeatedly the candidate with the fewest bits (ties:
// smaller error) among those with more bits and a smaller error than the last
// one kept, stopping at an error of 0. Rewrites `c` in place and returns the
// number kept.
uint32_t candidate_staircase(Candidate* c, uint32_t n);

// The staircase of a list given one candidate at a time, in list order: after
// any number of offers it holds what candidate_staircase would keep of the
// candidates offered so far. Holds up to `Capacity` candidates.
template <uint32_t Capacity>
class StaircaseBuilder {
public:
    void offer(const Candidate& x) {
        // Kept by decreasing bits and so by increasing error. [i, n): the
        // candidates with no more bits than x; c_[i] has the least error
        // among them, and an earlier candidate with no more bits and no more
        // error leaves x out.
        uint32_t i = first_with_bits_at_most(x.bits);
        if (i < n_ && c_[i].error <= x.error) return;
        // [d, j): the candidates with no fewer bits and no less error, which
        // x replaces.
        const uint32_t j = i < n_ && c_[i].bits == x.bits ? i + 1 : i;
        uint32_t d = j;
        while (d > 0 && c_[d - 1].error >= x.error) --d;
        if (j == d) {
            if (n_ == Capacity) return;  // not reached while at most Capacity are offered
            for (uint32_t k = n_; k > d; --k) c_[k] = c_[k - 1];
        } else if (j > d + 1) {
            for (uint32_t k = d + 1, from = j; from < n_; ++k, ++from) c_[k] = c_[from];
        }
        n_ = n_ - (j - d) + 1;
        c_[d] = x;
    }

    uint32_t size() const { return n_; }

    // Writes up to `room` candidates in order of increasing bits; returns the
    // number written.
    uint32_t write(Candidate* out, uint32_t room) const {
        const uint32_t n = n_ < room ? n_ : room;
        for (uint32_t k = 0; k < n; ++k) out[k] = c_[n_ - 1 - k];
        return n;
    }

private:
    uint32_t first_with_bits_at_most(uint32_t bits) const {
        // Usually x has the fewest bits so far: check the end first.
        if (n_ == 0 || c_[n_ - 1].bits > bits) return n_;
        uint32_t lo = 0, hi = n_ - 1;  // c_[hi].bits <= bits
        while (lo < hi) {
            const uint32_t mid = (lo + hi) / 2;
            if (c_[mid].bits <= bits)
                hi = mid;
            else
                lo = mid + 1;
        }
        return lo;
    }

    Candidate c_[Capacity];
    uint32_t n_ = 0;
};

// Lower convex hull: the candidate with the fewest bits (ties: smaller error),
// then repeatedly, among the candidates with more bits and a smaller error, the
// one with the steepest error decrease per extra bit (ties: fewer extra bits),
// up to the smallest error. Rewrites `c` in place ordered by increasing bits
// and decreasing error; returns the number kept.
uint32_t candidate_hull(Candidate* c, uint32_t n);

// When n > limit keeps the first candidate and those at k * (n - 1) / (limit - 1)
// for k = 1 .. limit - 1; returns the new count.
uint32_t candidate_thin(Candidate* c, uint32_t n, uint32_t limit);

// Reduces the candidates held in an analysis record (at most 32) to their
// lower convex hull in place and resets its current choice to the first;
// returns the new count. The allocation uses it when an area record gains the
// candidate standing for its four 8 x 8 choices.
uint32_t record_hull(BlockAnalysis& rec);

}  // namespace fw
