// The converter's sound switches: /j and /k the part of the sound in
// milliseconds, /m bytes skipped into a headerless file, /r /b /c the output
// rate, width and channels, /g and /l1../l4 the rate and layout of a
// headerless input. Each value is checked against its range.
#pragma once

#include <cstdint>
#include <string>

#include "arg_line.h"

namespace fw::orvoconv {

struct SoundSwitches {
    uint32_t rate = 0, bits = 0, channels = 0;  // 0: the input's
    int32_t start_ms = 0, end_ms = 0;
    bool start_given = false;
    uint32_t raw_format = 0;  // 0: the file's own header
    uint64_t skip = 0;
    bool any = false;  // at least one was given
};

// Reads and removes them. False with `error` set for a value out of range.
bool read_sound_switches(tools::ArgLine& line, SoundSwitches& s, std::string& error);

// The sound source's track for the user's 1-based track number `number`: Orvo
// and AVI count from 0, Zembra tracks are numbered 1 to 7 with 0 the first
// that has sound (used when no number was given), QuickTime and MP4 sound
// tracks from 1.
uint32_t sound_track_index(const std::string& input, uint32_t number, bool given);

}  // namespace fw::orvoconv
