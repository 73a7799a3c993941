// Motion search of one 8 x 8 block against the reference plane.
#pragma once

#include <cstdint>

#include "orvomake/analysis/analysis_types.h"
#include "orvomake/analysis/sad.h"

namespace fw {

struct MotionResult {
    int8_t x = 0;
    int8_t y = 0;
    uint32_t sad = 0;
};

// Offsets from -15 to 15 in each direction, narrowed so that the moved block
// stays inside `reference`, visited row by row with y = 0, 1, ..., largest,
// then most negative, ..., -1 (x in the same order within a row). An offset
// replaces the best one only with a strictly smaller SAD, and the search stops
// at the first offset with SAD 0 whose x is a multiple of 4.
MotionResult motion_search_block(const PlaneView& source, const PlaneView& reference, uint32_t block_x,
                                 uint32_t block_y, const SadKernels& kernels = sad_kernels());

// The visiting order along one axis for a block at sample position `pos` of a
// plane `size` samples long; returns the number of offsets written to `out`.
uint32_t motion_axis_order(uint32_t pos, uint32_t size, int8_t out[2 * kMotionRange + 1]);

}  // namespace fw
