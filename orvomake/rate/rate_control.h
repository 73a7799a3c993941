// Window rate control: how many bytes each frame of a batch may use. The
// window's targets, the balance carried from earlier frames and the audio of
// the same frames make the budget; frames share it by complexity.
#pragma once

#include <cstdint>

#include "orvomake/analysis/analysis_types.h"
#include "orvomake/core/coder_view.h"
#include "orvomake/rate/complexity.h"

namespace fw {

// What coding one frame produced: the plane sizes (Y, Cr, Cb, alpha; multiples
// of 4, in the view's output buffers) and the frame's reconstruction error.
struct FrameCoded {
    uint32_t plane_bytes[4] = {};
    uint64_t error = 0;
};

// Codes window slot `slot` (a key frame when `key`) with a budget of `budget`
// bytes into the view's output buffers. False when the frame fails.
using FrameEncodeFn = bool (*)(const FrameView& view, uint32_t slot, bool key, uint64_t budget,
                               FrameCoded& out);

// Compresses the oldest buffered frame, or with `final` every buffered frame,
// each with the budget the rate control gives it, writing each packet through
// the host. Stops at the first failure (the host failed) and after the frame
// in progress when the session no longer runs. Keeps the balance and the
// complexities in the view's state and updates the plane rate models before
// each frame.
void RateControlBatch(const RateView& rate, const FrameView& frame, bool final, FrameEncodeFn encode);

// The planes of window slot `slot` (or of the previous frame with slot < 0).
FramePlanes WindowFramePlanes(const RateView& v, int32_t slot);

// Complexity of window slot `slot`, measured once per frame and kept while the
// frame stays in the window.
uint64_t WindowComplexity(const RateView& v, uint32_t slot);

}  // namespace fw
