// orvoplay's switches and names. The same letters mean different things for
// Orvo and Zembra movies, so the switches are first taken off the line as
// they are written and then read with the meanings of the movies' kind.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "arg_line.h"

namespace fw::orvoplay {

// The usage text: orvoplay's (`program` null) or that of a compiled program
// named `program`, which plays the movies stored in it.
void print_usage(FILE* to, const char* program = nullptr);

enum class SwitchSet { kOrvo, kZembra };

// How frames are paced.
enum class Pace {
    kMovie,   // the movie's own rate, the sound device as the clock
    kForced,  // a rate given with /fN, on the system clock and without sound
    kFast,    // /f with no number: every frame as soon as it is decoded
};

// Window look (/i).
enum class WindowStyle { kTitled, kThickBorder, kThinBorder, kBare };

// How an Orvo picture is shown (/a, the hundreds and thousands).
enum class Planes { kColour, kGray, kAlphaAsLuma, kAlphaOnly };

// The file names: a movie inside a program is "file|offset".
struct MovieName {
    std::string path;
    uint64_t offset = 0;
    std::string shown;  // as the user wrote it
};

struct Options {
    SwitchSet set = SwitchSet::kOrvo;
    std::vector<MovieName> movies;

    uint32_t plays = 1;  // how often the list is played; 0 = until stopped
    Pace pace = Pace::kMovie;
    uint32_t rate_num = 0, rate_den = 1;  // with Pace::kForced

    bool summary = false;             // /s
    bool statistics = false;          // Orvo /q
    bool frame_caption = false;       // Zembra /q
    bool no_skip = false;             // /n
    bool keep_on_focus_loss = false;  // /j
    bool preload = false;             // /p
    bool decode_on_main = false;      // Orvo /k: no decoding thread
    bool no_prefill = false;          // /g (Orvo); Zembra's /g asks for the prefill
    bool clear_black = false;         // Orvo /r
    bool hide_cursor = false;         // Orvo /c, Zembra /i with +1000
    bool sound_only = false;          // Zembra /o
    bool plain = false;               // /!

    WindowStyle style = WindowStyle::kTitled;
    bool on_top = false;
    std::optional<int32_t> x, y;
    std::optional<uint32_t> width, height;

    uint32_t scaling = 0;  // Orvo /a: 0 as compressed ... 7 force no scaling
    Planes planes = Planes::kColour;
    uint32_t height_scale = 0;  // Zembra /a: 0 as compressed, 1 interlaced, 2 doubled, 3 no scaling

    std::optional<uint64_t> read_ahead;  // /e bytes
    std::optional<uint64_t> read_speed;  // /m bytes per second
    // Orvo /t: 1-based track to play (0: none); Zembra /t: mask of tracks 1..7.
    std::optional<uint32_t> track;
    uint32_t disabled_keys = 0;  // /u: 1 pause, 2 skip to next, 4 cancel

    // Full screen: Orvo /d mode 1..13 (with a colour depth, which this
    // platform ignores), Zembra /d resolution 1..4. 0: a window.
    uint32_t fullscreen_width = 0, fullscreen_height = 0;

    uint32_t blit_style = 0;       // Orvo /b, Zembra /v (one way of drawing here)
    uint32_t palette_control = 0;  // Zembra /r

    // Switches that were read but change nothing on this platform, each with
    // the reason; the player tells the user instead of ignoring them quietly.
    std::vector<std::string> notes;
};

// Reports a usage error with the usage; returns the exit status 2.
int usage_error(const std::string& text, const char* program = nullptr);

// Reads the whole line: switches, then the names. `zembra` tells whether a
// name is a Zembra movie; when every name is one the Zembra meanings apply.
// False with `error` set when something is wrong.
bool read_options(tools::ArgLine& line, bool (*zembra)(const MovieName&), Options& o, std::string& error);

// Whether a name is a Zembra movie: its first bytes are "ZMB2" or "ZMB4" (at
// its offset), or it cannot be read and ends in ".zmb".
bool is_zembra_name(const MovieName& name);

}  // namespace fw::orvoplay
