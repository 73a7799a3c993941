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
