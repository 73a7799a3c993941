// Walking the trailers of a compiled program, last movie first.
#include "program_movies.h"

#include <unistd.h>

#include <algorithm>

namespace fw::tools {

namespace {

// The trailer whose last byte lies just before `end`.
MovieTrailerError trailer_before(int fd, uint64_t end, MovieTrailer& t) {
    uint8_t bytes[kMovieTrailerBytes];
    if (end < kMovieTrailerBytes) return MovieTrailerError::kTooShort;
    if (::pread(fd, bytes, sizeof bytes, static_cast<off_t>(end - kMovieTrailerBytes)) !=
        static_cast<ssize_t>(sizeof bytes))
        return MovieTrailerError::kTooShort;
    return parse_movie_trailer(bytes, end, t);
}

}  // namespace

MovieTrailerError read_program_movies(int fd, uint64_t size, ProgramMovies& out) {
    out = {};
    MovieTrailer last;
    if (const MovieTrailerError e = trailer_before(fd, size, last); e != MovieTrailerError::kNone) return e;
    const uint64_t options_at = size - kMovieTrailerBytes - last.option_bytes;
    std::string options(last.option_bytes, '\0');
    if (!options.empty() && ::pread(fd, options.data(), options.size(), static_cast<off_t>(options_at)) !=
                                static_cast<ssize_t>(options.size()))
        return MovieTrailerError::kTooShort;

    std::vector<StoredMovie> movies{{last.offset, options_at}};
    // Each earlier movie ends with a trailer of its own, without options, that
    // counts one movie fewer.
    for (uint32_t left = last.earlier; left > 0; --left) {
        const uint64_t next = movies.back().offset;
        MovieTrailer t;
        if (trailer_before(fd, next, t) != MovieTrailerError::kNone || t.option_bytes != 0 ||
            t.earlier != left - 1)
            return MovieTrailerError::kBrokenChain;
        movies.push_back({t.offset, next - kMovieTrailerBytes});
    }
    std::reverse(movies.begin(), movies.end());
    out.movies = std::move(movies);
    out.options = std::move(options);
    return MovieTrailerError::kNone;
}

}  // namespace fw::tools
