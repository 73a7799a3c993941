// Candidate codings of one 8 x 8 block and of one 16 x 16 area.
#pragma once

#include <cstdint>

#include "orvomake/analysis/analysis_types.h"

namespace fw {

// What the analysis of one plane reads: the source plane, the reference plane
// (the previous reconstruction; unused in key frames) and the cost model.
struct BlockContext {
    PlaneView source;
    PlaneView reference;
    bool key_frame = true;
    CostModel costs;
};

// Fills `rec` with the candidates of block (bx, by): the lower convex hull,
// thinned to 32, ordered by increasing bits and decreasing error, with the
// block type cost included. In non-key frames rec.motion_x/motion_y must hold
// the motion search result of the block. A block equal to its reference block
// gets the single candidate SKIP (bits 0, error 0).
void analyse_block(const BlockContext& ctx, uint32_t bx, uint32_t by, BlockAnalysis& rec);

// Fills `rec` with the scaled-block candidates of area (ax, ay) (the 16 x 16
// samples from (16 ax, 16 ay)): a staircase thinned to 31, each candidate's
// type being the sub-block type and its bits including two block type values
// and one sub-block type value. In non-key frames an area whose enlarged
// reduction equals the reference area gets no candidates.
void analyse_area(const BlockContext& ctx, uint32_t ax, uint32_t ay, AreaAnalysis& rec);

}  // namespace fw
