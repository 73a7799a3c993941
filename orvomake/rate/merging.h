// Merging of 16 x 16 areas: after the 8 x 8 blocks have their choices, each
// complete area of a merged plane chooses between its four block choices and
// one scaled block, by a second allocation over the area records.
#pragma once

#include <cstdint>
#include <span>

#include "orvomake/analysis/analysis_types.h"
#include "orvomake/writer/plane_writer.h"

namespace fw {

// Candidate type of an area standing for the four 8 x 8 choices it covers.
inline constexpr uint8_t kFourBlocks = 0xFF;

// The records of one plane: (columns x rows) blocks and, when the plane takes
// part in merging, ((columns / 2) x (rows / 2)) areas, both row by row.
struct PlaneRecords {
    std::span<BlockAnalysis> blocks;
    std::span<AreaAnalysis> areas;  // empty for a plane coded with 8 x 8 blocks only
    uint32_t columns = 0;
    uint32_t rows = 0;
};

// Adds to every area record the candidate standing for its four block
// choices (bits and errors summed) and reduces the list to its hull.
void AddFourBlockCandidates(const PlaneRecords& plane);

// Bits (1/256 bit) of the block choices that lie outside complete areas.
uint64_t BitsOutsideAreas(const PlaneRecords& plane);

// The budget of the area allocation: the frame budget less the bytes of the
// blocks outside complete areas (bits / 2048, rounded down), 0 when they
// exceed it.
uint64_t AreaBudget(uint64_t frame_budget, uint64_t outside_bits);

// The decisions the plane writer takes: each block's own choice, except in
// areas whose choice is a scaled block.
void PlaneDecisions(const PlaneRecords& plane, std::span<BlockDecision> decisions);

}  // namespace fw
