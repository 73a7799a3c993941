// Writing a compiled program: the player, each movie (every one but the last
// followed by its own trailer), the player switches and the last trailer. The
// file is published whole (temporary file, then one rename) and executable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "movie_input.h"

namespace fw::kvt2exe {

struct CompileResult {
    std::vector<uint64_t> offsets;  // where each movie starts in the program
    uint64_t bytes = 0;             // the program's size
};

// Writes `output` from the player file and the movie pieces. Returns an empty
// text, or what to tell the user.
std::string write_program(const std::string& output, const std::string& player,
                          const std::vector<MoviePiece>& movies, const std::string& switches,
                          CompileResult& result);

}  // namespace fw::kvt2exe
