// Outputs written straight from an Orvo movie's decoder.
#pragma once

#include <cstdint>
#include <string>

namespace fw::orvoconv {

// Sound track `track` (1-based) as a PCM WAVE file. Returns the exit code.
int decode_sound(const std::string& in, const std::string& out_name, uint32_t track);
// Every frame as Y4M planes (".y4m" or "-") or raw 32-bit pixels (".bgra").
int decode_pictures(const std::string& in, const std::string& out_name);

}  // namespace fw::orvoconv
