// The movies to compile, as byte ranges of their files: a plain Orvo or
// Zembra movie, "file|offset" (the movie at that offset), or a compiled
// program (every movie it carries). Each range must begin with a movie's
// magic.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "handles.h"

namespace fw::kvt2exe {

struct MoviePiece {
    std::string path;
    uint64_t offset = 0;
    uint64_t bytes = 0;
};

// Appends the pieces `name` stands for. False with `error` set (naming the
// input and why) when it names no movie.
bool find_movie_pieces(const std::string& name, std::vector<MoviePiece>& pieces, std::string& error);

}  // namespace fw::kvt2exe
