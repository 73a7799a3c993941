// One compression run of the orvo program: Y4M frames in, an Orvo file out.
#pragma once

#include "options.h"

namespace fw::orvo {

// Exit codes of the program.
inline constexpr int kExitOk = 0;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitCancelled = 130;

// Runs the compression described by `options`, reporting through the status
// services (opened and closed here). owner: the front end's window number (0:
// none). Returns one of the exit codes above.
int compress(const Options& options, intptr_t owner);

}  // namespace fw::orvo
