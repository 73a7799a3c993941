// When a frame is shown: the decision the display makes for the frame at the
// head of the queue, and the one the decoder makes to spare the colour
// conversion of a frame that will be skipped anyway.
#pragma once

#include <cstdint>

namespace fw::orvoplay {

enum class FrameAction { kWait, kShow, kSkip };

struct FrameDecision {
    FrameAction action = FrameAction::kWait;
    int64_t wait = 0;  // microseconds until the frame is due (kWait)
};

struct FrameSlot {
    int64_t due = 0;     // movie time the frame is due
    int64_t period = 0;  // microseconds until the next frame is due
    bool last = false;   // the movie's last frame: never skipped
};

// A frame not due yet waits; a frame is skipped when the next one is already
// due (unless skipping is off, or it is the last); otherwise it is shown.
FrameDecision decide_frame(const FrameSlot& slot, int64_t now, bool no_skip);

// Whether the decoder can leave out a frame's picture: it is due a whole
// period before `now` and may be skipped.
bool picture_not_needed(const FrameSlot& slot, int64_t now, bool no_skip);

}  // namespace fw::orvoplay
