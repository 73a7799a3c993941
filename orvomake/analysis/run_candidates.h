// The RUN candidates of one block: one per tolerance step of the grouping,
// reduced to their staircase.
#pragma once

#include <cstdint>
#include <span>

#include "orvomake/analysis/analysis_types.h"
#include "orvomake/analysis/candidate_buffer.h"

namespace fw {

// Most tolerance steps one block can have (tolerances 0 .. 255).
inline constexpr uint32_t kRunSteps = 256;

// Groups `block` in its chosen run pattern under every tolerance step from 0
// (each step the smallest spread that broke a group in the step before), gives
// each step a candidate kBlockRun with param 256 * pattern + tolerance, its
// run_bits and its error at `target`, and writes the staircase of those
// candidates (candidate_staircase) to `out`. Returns the number written (at
// most out.size()).
uint32_t run_candidates(const uint8_t block[64], const ErrorTarget& target, const CostModel& costs,
                        std::span<Candidate> out);

// The same computed the long way: every step grouped from scratch, its block
// rebuilt and measured with the plain kernels, and the staircase taken over
// the whole list at the end.
uint32_t run_candidates_reference(const uint8_t block[64], const ErrorTarget& target, const CostModel& costs,
                                  std::span<Candidate> out);

}  // namespace fw
