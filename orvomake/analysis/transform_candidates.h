// Candidates that code a block through the transform (INTRA, INTER) or the
// residue bit planes (RESIDUE).
#pragma once

#include <cstdint>
#include <limits>

#include "orvomake/analysis/analysis_types.h"
#include "orvomake/analysis/candidate_buffer.h"

namespace fw {

// Candidates costing more than `bits_limit` are left out. The caller passes
// the bits of a candidate it holds with an error of 0 (the RAW coding): one
// that costs more can never be kept by the staircase or the hull, so its
// reconstruction need not be made.
inline constexpr uint32_t kNoBitsLimit = std::numeric_limits<uint32_t>::max();

// INTRA for q = 0 .. 15 on `block` (64 samples), stopping at the first q whose
// AC coefficients are all 0 (that q gives no candidate). Errors are measured
// against `target`.
void add_intra_candidates(const uint8_t block[64], const ErrorTarget& target, const CostModel& costs,
                          CandidateBuffer& out, uint32_t bits_limit = kNoBitsLimit);

// INTER for q = 0 .. 15 on the difference block - moved, up to and including
// the first q whose AC coefficients are all 0.
void add_inter_candidates(const uint8_t block[64], const uint8_t moved[64], const CostModel& costs,
                          CandidateBuffer& out, uint32_t bits_limit = kNoBitsLimit);

// RESIDUE: one candidate per operation count k = 0, 1, ... of the replayed
// residue data of block - moved, up to the first whose error is 0 or k = 127.
void add_residue_candidates(const uint8_t block[64], const uint8_t moved[64], const CostModel& costs,
                            CandidateBuffer& out, uint32_t bits_limit = kNoBitsLimit);

}  // namespace fw
