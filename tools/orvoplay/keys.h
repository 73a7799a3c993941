// What the player's keys do. Space, period and Escape can be disabled (/u:
// 1 pause, 2 skip to next, 4 cancel); arrows step while paused and seek while
// playing.
#pragma once

#include <cstdint>

#include "sdl_view.h"

namespace fw::orvoplay {

enum class Action { kNone, kTogglePause, kNextMovie, kCancel, kQuit, kStep, kSeek, kFullScreen };

struct KeyAction {
    Action action = Action::kNone;
    int32_t frames = 0;   // kStep: frames to move
    int32_t seconds = 0;  // kSeek: seconds to move
};

constexpr uint32_t kDisablePause = 1, kDisableNext = 2, kDisableCancel = 4;

KeyAction action_for(Key key, bool paused, uint32_t disabled);

}  // namespace fw::orvoplay
