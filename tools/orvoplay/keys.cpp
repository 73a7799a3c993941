// The key table.
#include "keys.h"

namespace fw::orvoplay {

// Maps a key to a player action, given whether playback is paused and the /u disable mask. Space,
// period and Escape give kNone when their bit is set, and quit and full screen cannot be disabled.
// Left and right step one frame while paused and otherwise seek 5 s. Up and down always seek 30 s,
// and kNone falls through to an empty action.
KeyAction action_for(Key key, bool paused, uint32_t disabled) {
    switch (key) {
        case Key::kSpace:
            return {disabled & kDisablePause ? Action::kNone : Action::kTogglePause};
        case Key::kPeriod:
            return {disabled & kDisableNext ? Action::kNone : Action::kNextMovie};
        case Key::kEscape:
            return {disabled & kDisableCancel ? Action::kNone : Action::kCancel};
        case Key::kQuit:
            return {Action::kQuit};
        case Key::kFullScreen:
            return {Action::kFullScreen};
        case Key::kLeft:
            return paused ? KeyAction{Action::kStep, -1} : KeyAction{Action::kSeek, 0, -5};
        case Key::kRight:
            return paused ? KeyAction{Action::kStep, 1} : KeyAction{Action::kSeek, 0, 5};
        case Key::kUp:
            return {Action::kSeek, 0, 30};
        case Key::kDown:
            return {Action::kSeek, 0, -30};
        case Key::kNone:
            break;
    }
    return {};
}

}  // namespace fw::orvoplay
