// The movies a compiled program carries: read from the trailer at its end
// (and the trailers of the earlier movies), each checked against the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/format/movie_trailer.h"

namespace fw::tools {

struct StoredMovie {
    uint64_t offset = 0;  // first byte in the program file
    uint64_t end = 0;     // one past its last byte
};

struct ProgramMovies {
    std::vector<StoredMovie> movies;  // in the order they were stored
    std::string options;              // the stored player switches
};

// Reads what the open program file `fd` of `size` bytes carries. On failure
// returns the trailer's fault (never kNone) and leaves `out` empty.
MovieTrailerError read_program_movies(int fd, uint64_t size, ProgramMovies& out);

}  // namespace fw::tools
