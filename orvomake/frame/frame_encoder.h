// Encoding of one frame with a byte budget: the color costs, the analysis
// phases of every coded plane, the bandwidth allocation, the merging of
// 16 x 16 areas, the plane writing and the swap of the reconstruction.
#pragma once

#include <cstdint>

#include "orvomake/core/coder_view.h"
#include "orvomake/rate/rate_control.h"

namespace fw {

// Codes window slot `slot` (a key frame when `key`) into the view's output
// buffers within about `budget` bytes; `out` receives the plane sizes (Y, Cr,
// Cb, alpha) and the frame's reconstruction error. Reports each phase through
// the view's host and fails at once when a report finds an abort (cancel field
// 2) or the work area cannot be had; the reconstruction and the rate models
// are only touched by a frame that is written in full. Has the type
// FrameEncodeFn of the rate control.
[[nodiscard]] bool FrameEncode(const FrameView& view, uint32_t slot, bool key, uint64_t budget,
                               FrameCoded& out);

}  // namespace fw
