// Encoding of one frame with a byte budget: the color costs, the analysis
// phases of every coded plane, the bandwidth allocation, the merging of
// 16 x 16 areas, the plane writing and the swap of the reconstruction.
#pragma once

#include <cstdint>

#include "orvomake/session/session.h"

namespace fw {

// Codes window slot `slot` into the session's output buffers within about
// `budget` bytes; plane_bytes receives the plane sizes (Y, Cr, Cb, alpha).
// Reports each phase through the session's progress callback and fails at
// once when a report finds an abort (cancel field 2) or the work area cannot
// be had; the reconstruction and the rate models are only touched by a frame
// that is written in full.
bool FrameEncode(Session& s, uint32_t slot, uint64_t budget, uint32_t plane_bytes[4]);

}  // namespace fw
