// Complexity of a buffered frame: how many bytes its new content is worth,
// which decides its share of the window's budget.
#pragma once

#include <cstdint>

#include "orvomake/analysis/analysis_types.h"

namespace fw {

// The planes of one frame (Y, Cr, Cb, alpha) and which of them are coded.
struct FramePlanes {
    PlaneView plane[4];
    bool coded[4] = {};
};

// Key frame: 1.5 x the entropy bytes of all samples of the coded planes.
// Other frame: the entropy bytes of the samples that differ by more than 2
// from the same sample of `previous`.
uint64_t FrameComplexity(const FramePlanes& frame, const FramePlanes& previous, bool key);

}  // namespace fw
