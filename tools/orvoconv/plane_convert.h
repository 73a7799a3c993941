// orvoconv's picture outputs from frame sources: ".y4m" (4:2:0 planes from the
// encoder's pixel conversion), ".bgra" (raw 32-bit pixels) and "-" or a pipe
// (Y4M), for any input that is not an Orvo movie (whose decoder output
// convert() writes instead).
#pragma once

#include <cstdint>
#include <string>

#include "movie_convert.h"

namespace fw::orvoconv {

// Whether the name asks for Y4M or raw frames (".y4m", ".bgra", "-", or a
// pipe or device not named .wav).
bool is_plane_output(const std::string& name);

// Whether the input is an Orvo movie (named .orv, or a file starting with the
// Orvo magic): its Y4M and raw frames are the decoder's output instead.
bool is_orvo_movie(const std::string& name);

// Converts the frame source of o.input into o.output; the status services must
// be open. The summary goes to `summary` without an owner. Returns the exit code.
int convert_to_planes(const ConvertOptions& o, intptr_t owner, std::string& summary);

}  // namespace fw::orvoconv
