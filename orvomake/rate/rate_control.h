// Window rate control: how many bytes each frame of a batch may use. The
// window's targets, the balance carried from earlier frames and the audio of
// the same frames make the budget; frames share it by complexity.
#pragma once

#include <cstdint>

#include "orvomake/analysis/analysis_types.h"
#include "orvomake/rate/complexity.h"
#include "orvomake/session/session.h"

namespace fw {

// Codes window slot `slot` with a budget of `budget` bytes into the session's
// output buffers and stores the frame's reconstruction error; plane_bytes
// receives the plane sizes (Y, Cr, Cb, alpha). False when the frame fails.
using FrameEncodeFn = bool (*)(Session& s, uint32_t slot, uint64_t budget, uint32_t plane_bytes[4]);

// Compresses the oldest buffered frame, or with `final` every buffered frame,
// each with the budget the rate control gives it, writing each packet through
// the session. Stops at the first failure (error flag set) and after the frame
// in progress when the session is cancelled. Keeps the balance in
// session.balance and updates the plane rate models before each frame.
void RateControlBatch(Session& s, bool final, FrameEncodeFn encode);

// The planes of window slot `slot` (or of the previous frame with slot < 0).
FramePlanes SessionFramePlanes(const Session& s, int32_t slot);

// Complexity of window slot `slot`, measured once per frame and kept while the
// frame stays in the window.
uint64_t WindowComplexity(Session& s, uint32_t slot);

}  // namespace fw
