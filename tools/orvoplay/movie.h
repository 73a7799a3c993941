// A movie as the player reads it: pictures as 32-bit pixels (bytes blue,
// green, red, alpha) and its sound as 16-bit samples, frame after frame. One
// thread at a time uses a movie.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "options.h"

namespace fw::orvoplay {

struct SoundFormat {
    uint32_t rate = 0;      // 0: the movie plays without sound
    uint32_t channels = 0;  // 1 or 2
};

struct MovieInfo {
    uint32_t width = 0, height = 0;                  // pictures as delivered
    uint32_t display_width = 0, display_height = 0;  // as shown (0: as delivered)
    uint32_t frames = 0;
    uint32_t rate_num = 0, rate_den = 1;
    SoundFormat sound;
    std::string kind;  // "Orvo", "Zembra", or the frame source's type
};

class Movie {
public:
    virtual ~Movie() = default;
    virtual const MovieInfo& info() const = 0;

    // Reads the next frame: its sound is appended to `sound`; its picture is
    // written to `picture` (width * height * 4 bytes) unless it is null, in
    // which case the frame is only decoded as far as the later ones need.
    // False when the frame cannot be read; error() then says why.
    virtual bool next(uint8_t* picture, std::vector<int16_t>& sound) = 0;
    // 0-based frame next() delivers.
    virtual uint32_t position() const = 0;
    // Makes `frame` (0-based, below the frame count) the next one. `sound`
    // receives the sound from that frame's start time up to where the sound
    // next() delivers begins, so that sound and pictures stay together.
    virtual bool seek(uint32_t frame, std::vector<int16_t>& sound) = 0;
    // Bytes the movie stores for `frame` (for the simulated read speed).
    virtual uint64_t stored_bytes(uint32_t frame) const = 0;
    const std::string& error() const { return error_; }

protected:
    std::string error_;
};

// Microseconds from the movie's start to the start of 0-based `frame`.
int64_t frame_time(uint64_t frame, uint32_t rate_num, uint32_t rate_den);

// Makes `sound`, which starts at movie time `sound_start`, start at `wanted`
// instead: samples before it are dropped, silence fills a gap.
void trim_sound_start(std::vector<int16_t>& sound, int64_t sound_start, int64_t wanted, const SoundFormat& f);

// Opens the movie with the options that concern reading it; null with `error`
// set when it cannot be played.
std::unique_ptr<Movie> open_movie(const MovieName& name, const Options& o, std::string& error);

// The kinds, for open_movie.
std::unique_ptr<Movie> open_orvo_movie(int fd, const MovieName& name, const Options& o, std::string& error);
std::unique_ptr<Movie> open_zembra_movie(int fd, const MovieName& name, const Options& o, std::string& error);
std::unique_ptr<Movie> open_source_movie(const MovieName& name, const Options& o, std::string& error);

}  // namespace fw::orvoplay
