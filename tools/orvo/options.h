// The orvo program's switches: reading them off the switch line, checking
// them, and the byte budgets they give.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/common/arg_line.h"

namespace fw::orvo {

struct Options {
    std::string input, output;
    int32_t data_rate = 400000;  // /d: above 200 bytes per second, else percent of the 24-bit rate
    int32_t peak_num = 3;        // /m: up to 10 a multiple of the frame target, else bytes per second
    uint32_t peak_den = 1;
    int32_t preview = 8;          // /p: look-ahead frames (the session keeps it within 2..64)
    uint32_t key_interval = 0;    // /k: 0 = no forced key frames
    uint32_t change_percent = 0;  // /j: 0 = off, else 1..100
    uint32_t scaling = 0;         // /i mod 100: playback scaling code 0..5
    bool grayscale = false;       // /i above 99
    uint32_t scaling_type = 0;    // /z hundreds: 0 bicubic, 1 bilinear, 2 drop pixels
    bool alpha = false;           // /z thousands
    uint32_t start = 0, end = 0;  // /s /e: 1-based, inclusive; 0 = first / last
    bool force_rate = false;      // /f
    uint32_t force_num = 0, force_den = 1;
    bool adjust_rate = false;  // /a: frames repeated or dropped to reach it
    uint32_t adjust_num = 0, adjust_den = 1;
    int32_t crop_x = 0, crop_y = 0;            // /x /y: negative puts a black border first
    uint32_t crop_width = 0, crop_height = 0;  // /w /h: 0 = the whole picture
    int32_t scale_width = 0,
            scale_height = 0;           // /( /): pixels, or -1000 - thousandths of the input (-2000 twice)
    uint32_t denoise = 0;               // /~: non-zero: 3 x 3 median
    uint32_t smooth = 0;                // /: in percent, both directions
    uint32_t contrast = 0;              // /{: 0..128
    uint32_t brightness = 100;          // /[: percent
    float gamma = 1.0f;                 // /]: the exponent applied (1 / the gamma typed)
    uint32_t black_clamp = 0;           // /}: 0..255
    uint32_t deinterlace = 0;           // /;: 1 even lines, 2 odd lines, plus 8 blended
    std::string hint_file;              // /@: the hint file (a leading '*': temporary)
    bool overwrite = false;             // /o
    bool help = false;                  // /? (or --help, -h as an argument)
    std::vector<std::string> warnings;  // switches read but not usable here
};

// Reads every switch of `line` into `options`, then the input and output
// names. false with a message in `error` for an unknown switch, a bad value or
// a missing name.
bool parse_options(tools::ArgLine& line, Options& options, std::string& error);

// Bytes per frame the session gets, from the switches and the clip.
struct Budget {
    uint64_t bytes_per_second = 0;
    uint32_t target = 0;   // per frame
    uint32_t maximum = 0;  // per frame
};
// width and height of the input picture; the rate of the output.
Budget plan_budget(const Options& options, uint32_t width, uint32_t height, uint32_t rate_num,
                   uint32_t rate_den);

// True when a picture filter or scaling switch was given.
bool filters_given(const Options& options);
// The smoothing value of GFileGet: the percentage in 1/256 percent for both
// directions (horizontal in the low, vertical in the high 16 bits).
uint32_t smooth_argument(const Options& options);

// The option code of OrvoMake: scaling code plus 100 for grayscale.
uint32_t option_code(const Options& options);

}  // namespace fw::orvo
