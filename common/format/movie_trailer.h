// The trailer of a program file that carries movies: the program's bytes,
// the movie, the player options text, then 24 bytes at the very end:
//
//   0  u64  byte offset of the movie's first byte in the file
//   8  u32  bytes of player options text just before the trailer
//   12 u32  movies stored before this one (0 for a single movie)
//   16 8    "FWMOVIE1"
//
// all little-endian. A program holding several movies stores each earlier one
// followed by a trailer of its own (no options), so that the trailer just
// before a movie's offset names the movie before it.
//
// Header-only: the libraries, the programs and the player all read the same
// layout, and the programs link the libraries' C interface only.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>

namespace fw {

inline constexpr size_t kMovieTrailerBytes = 24;
inline constexpr char kMovieTrailerMagic[8] = {'F', 'W', 'M', 'O', 'V', 'I', 'E', '1'};
// Stored player options are one switch line.
inline constexpr uint32_t kMovieOptionsMaxBytes = 1023;
// More earlier movies than this is a damaged count, not a program of ours.
inline constexpr uint32_t kMovieChainMax = 4096;

struct MovieTrailer {
    uint64_t offset = 0;        // the movie's first byte
    uint32_t option_bytes = 0;  // options text just before the trailer
    uint32_t earlier = 0;       // movies stored before this one
};

enum class MovieTrailerError {
    kNone,
    kTooShort,        // the file is shorter than a trailer
    kBadMagic,        // no "FWMOVIE1" at the end: no trailer, or a damaged or truncated file
    kOffsetPastEnd,   // the movie would start at or past the trailer
    kOptionsTooLong,  // the options run into the movie, or are longer than an option line
    kChainTooLong,    // an impossible count of earlier movies
    kBrokenChain,     // the trailer of an earlier movie is missing or does not fit
};

// Reads the trailer that ends at `end` (the file's size, or the start of a
// later movie) from its 24 bytes and checks it: the movie must hold at least
// one byte between its offset and the options.
inline MovieTrailerError parse_movie_trailer(std::span<const uint8_t, kMovieTrailerBytes> t, uint64_t end,
                                             MovieTrailer& out) {
    if (end < kMovieTrailerBytes) return MovieTrailerError::kTooShort;
    if (std::memcmp(t.data() + 16, kMovieTrailerMagic, sizeof kMovieTrailerMagic) != 0)
        return MovieTrailerError::kBadMagic;
    uint64_t offset = 0;
    for (int i = 7; i >= 0; --i) offset = (offset << 8) | t[static_cast<size_t>(i)];
    const uint32_t options = t[8] | (t[9] << 8) | (t[10] << 16) | (uint32_t{t[11]} << 24);
    const uint32_t earlier = t[12] | (t[13] << 8) | (t[14] << 16) | (uint32_t{t[15]} << 24);
    const uint64_t body = end - kMovieTrailerBytes;
    if (offset >= body) return MovieTrailerError::kOffsetPastEnd;
    if (options > kMovieOptionsMaxBytes || options >= body - offset)
        return MovieTrailerError::kOptionsTooLong;
    if (earlier > kMovieChainMax) return MovieTrailerError::kChainTooLong;
    out = {offset, options, earlier};
    return MovieTrailerError::kNone;
}

// The 24 bytes of a trailer.
inline void write_movie_trailer(const MovieTrailer& in, std::span<uint8_t, kMovieTrailerBytes> t) {
    for (size_t i = 0; i < 8; ++i) t[i] = static_cast<uint8_t>(in.offset >> (8 * i));
    for (size_t i = 0; i < 4; ++i) t[8 + i] = static_cast<uint8_t>(in.option_bytes >> (8 * i));
    for (size_t i = 0; i < 4; ++i) t[12 + i] = static_cast<uint8_t>(in.earlier >> (8 * i));
    std::memcpy(t.data() + 16, kMovieTrailerMagic, sizeof kMovieTrailerMagic);
}

// What to tell the user about a trailer that was refused.
inline std::string movie_trailer_error_text(MovieTrailerError e) {
    switch (e) {
        case MovieTrailerError::kNone:
            return "";
        case MovieTrailerError::kTooShort:
            return "the file is too short to hold a movie trailer";
        case MovieTrailerError::kBadMagic:
            return "the movie trailer at its end is missing or damaged (the file may be truncated)";
        case MovieTrailerError::kOffsetPastEnd:
            return "the movie trailer names a movie offset past the end of the file";
        case MovieTrailerError::kOptionsTooLong:
            return "the movie trailer's player options are longer than the file or an option line allows";
        case MovieTrailerError::kChainTooLong:
            return "the movie trailer counts more earlier movies than the file can hold";
        case MovieTrailerError::kBrokenChain:
            return "the trailer of an earlier movie is missing or damaged";
    }
    return "the movie trailer is damaged";
}

}  // namespace fw
