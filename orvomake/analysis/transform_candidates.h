// Candidates that code a block through the transform (INTRA, INTER) or the
// residue bit planes (RESIDUE).
#pragma once

#include <cstdint>

#include "orvomake/analysis/analysis_types.h"
#include "orvomake/analysis/candidate_buffer.h"

namespace fw {

// INTRA for q = 0 .. 15 on `block` (64 samples), stopping at the first q whose
// AC coefficients are all 0 (that q gives no candidate). Errors are measured
// against `target`.
void add_intra_candidates(const uint8_t block[64], const ErrorTarget& target, const CostModel& costs,
                          CandidateBuffer& out);

// INTER for q = 0 .. 15 on the difference block - moved, up to and including
// the first q whose AC coefficients are all 0.
void add_inter_candidates(const uint8_t block[64], const uint8_t moved[64], const CostModel& costs,
                          CandidateBuffer& out);

// RESIDUE: one candidate per operation count k = 0, 1, ... of the replayed
// residue data of block - moved, up to the first whose error is 0 or k = 127.
void add_residue_candidates(const uint8_t block[64], const uint8_t moved[64], const CostModel& costs,
                            CandidateBuffer& out);

}  // namespace fw
