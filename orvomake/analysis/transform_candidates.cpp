// INTRA, INTER and RESIDUE candidates.
#include "orvomake/analysis/transform_candidates.h"

namespace fw {

// The transform and residue coders these candidates need are not in the tree
// yet; until then blocks get no transform-coded candidates.
void add_intra_candidates(const uint8_t*, const ErrorTarget&, const CostModel&, CandidateBuffer&) {}
void add_inter_candidates(const uint8_t*, const uint8_t*, const CostModel&, CandidateBuffer&) {}
void add_residue_candidates(const uint8_t*, const uint8_t*, const CostModel&, CandidateBuffer&) {}

}  // namespace fw
