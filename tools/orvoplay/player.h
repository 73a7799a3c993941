// The player's entry: the whole command line in, the exit status out. The
// orvoplay program and the player inside compiled programs share it.
#pragma once

namespace fw::orvoplay {

// Plays what argv[1..argc-1] names. `program` is the name the usage and the
// messages show (null: "orvoplay").
int run_player(int argc, const char* const* argv, const char* program = nullptr);

}  // namespace fw::orvoplay
