// Frame decisions against the playback clock.
#include "frame_timing.h"

namespace fw::orvoplay {

FrameDecision decide_frame(const FrameSlot& slot, int64_t now, bool no_skip) {
    // Due 1000, period 100: now 950 waits 50; now 1050 shows; now 1150 skips, unless no_skip or
    // the last frame.
    if (now < slot.due) return {FrameAction::kWait, slot.due - now};
    const bool next_due = now >= slot.due + slot.period;
    if (next_due && !no_skip && !slot.last) return {FrameAction::kSkip, 0};
    return {FrameAction::kShow, 0};
}

bool picture_not_needed(const FrameSlot& slot, int64_t now, bool no_skip) {
    return decide_frame(slot, now, no_skip).action == FrameAction::kSkip;
}

}  // namespace fw::orvoplay
