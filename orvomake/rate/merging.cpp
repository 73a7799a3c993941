// Area merging and the block decisions of a plane.
#include "orvomake/rate/merging.h"

#include "orvomake/analysis/hull.h"

namespace fw {
namespace {

// Planes without areas have zero area columns and rows, so the area loops do nothing. With an odd
// count, the last block column or row belongs to no area.
uint32_t area_columns(const PlaneRecords& p) { return p.areas.empty() ? 0 : p.columns / 2; }
uint32_t area_rows(const PlaneRecords& p) { return p.areas.empty() ? 0 : p.rows / 2; }

}  // namespace

void AddFourBlockCandidates(const PlaneRecords& plane) {
    const uint32_t ac = area_columns(plane), ar = area_rows(plane);
    for (uint32_t ay = 0; ay < ar; ++ay) {
        for (uint32_t ax = 0; ax < ac; ++ax) {
            // Areas are stored row by row, ac to a row. Area (ax, ay) covers blocks 2ax to 2ax + 1
            // in block rows 2ay to 2ay + 1.
            AreaAnalysis& area = plane.areas[size_t{ay} * ac + ax];
            uint64_t bits = 0, error = 0;
            for (uint32_t dy = 0; dy < 2; ++dy) {
                for (uint32_t dx = 0; dx < 2; ++dx) {
                    const BlockAnalysis& b =
                        plane.blocks[(2 * size_t{ay} + dy) * plane.columns + 2 * size_t{ax} + dx];
                    // This relies on the block allocation having already stored each block's
                    // chosen_bits and chosen_error.
                    bits += b.chosen_bits;
                    error += b.chosen_error;
                }
            }
            // When the candidate list is full, its last candidate is overwritten instead of
            // growing the list.
            if (area.count >= kMaxBlockCandidates) area.count = kMaxBlockCandidates - 1;
            const uint32_t n = area.count;
            area.type[n] = kFourBlocks;
            area.param[n] = 0;
            // Sums of four 32-bit values can exceed 32 bits, so they saturate at UINT32_MAX.
            area.bits[n] = bits > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bits);
            area.error[n] = error > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(error);
            area.count = static_cast<uint8_t>(n + 1);
            record_hull(area);
        }
    }
}

uint64_t BitsOutsideAreas(const PlaneRecords& plane) {
    // Clearing bit 0 rounds down to even. For example, with 5 x 3 blocks the inside is 4 x 2, and
    // the 3 blocks of column 4 plus the 4 blocks of row 2 are outside: 7 blocks.
    const uint32_t inside_columns = plane.columns & ~1u, inside_rows = plane.rows & ~1u;
    uint64_t bits = 0;
    for (uint32_t by = 0; by < plane.rows; ++by)
        for (uint32_t bx = 0; bx < plane.columns; ++bx)
            if (bx >= inside_columns || by >= inside_rows)
                bits += plane.blocks[size_t{by} * plane.columns + bx].chosen_bits;
    return bits;
}

uint64_t AreaBudget(uint64_t frame_budget, uint64_t outside_bits) {
    // Dividing by 2048 turns 1/256-bit units into whole bytes, rounded down. For example, 5000
    // units give 2 bytes, so a frame budget of 10 leaves 8.
    const uint64_t outside = outside_bits / 2048;
    return outside > frame_budget ? 0 : frame_budget - outside;
}

void PlaneDecisions(const PlaneRecords& plane, std::span<BlockDecision> decisions) {
    // The first pass gives every block, inside or outside areas, its own choice and motion.
    for (uint32_t by = 0; by < plane.rows; ++by) {
        for (uint32_t bx = 0; bx < plane.columns; ++bx) {
            const size_t i = size_t{by} * plane.columns + bx;
            const BlockAnalysis& b = plane.blocks[i];
            decisions[i] = BlockDecision{b.chosen_type, b.chosen_param, b.motion_x, b.motion_y};
        }
    }
    const uint32_t ac = area_columns(plane), ar = area_rows(plane);
    for (uint32_t ay = 0; ay < ar; ++ay) {
        for (uint32_t ax = 0; ax < ac; ++ax) {
            const AreaAnalysis& area = plane.areas[size_t{ay} * ac + ax];
            // An area with no candidates, or one that kept its four block choices, leaves the
            // first pass's decisions as they are.
            if (area.count == 0 || area.chosen_type == kFourBlocks) continue;
            const size_t top = 2 * size_t{ay} * plane.columns + 2 * size_t{ax};
            const size_t bottom = top + plane.columns;
            // A merged area is written as four decisions with motion zeroed. The top-left block
            // carries kBlockScaled with the area's parameter, and the top-right carries the area's
            // chosen type.
            decisions[top] = BlockDecision{kBlockScaled, area.chosen_param, 0, 0};
            decisions[top + 1] = BlockDecision{area.chosen_type, 0, 0, 0};
            // The two bottom blocks only mark the area as scaled; their parameters are 0.
            decisions[bottom] = BlockDecision{kBlockScaled, 0, 0, 0};
            decisions[bottom + 1] = BlockDecision{kBlockScaled, 0, 0, 0};
        }
    }
}

}  // namespace fw
