// The zemb program's switches: its own (rate, peak, sound, key frames,
// picture scaling) read and checked here, the frame-source switches (range,
// rates, crop, scale, filters, palettes) read by GFileCommandLine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/common/arg_line.h"

namespace fw::zemb {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitCancelled = 130;

struct SourceSwitches {
    uint32_t flags = 0;
    uint32_t force_num = 0, force_den = 0, adjust_num = 0, adjust_den = 0;
    uint32_t denoise = 0, smooth = 0, contrast = 0, brightness = 100, black_clamp = 0;
    float gamma = 1.0f;
    int32_t scale_width = 0, scale_height = 0, crop_x = 0, crop_y = 0;
    uint32_t crop_width = 0, crop_height = 0, start = 0, end = 0;
    uint32_t palette_interval = 65536, palette_first = 0, palette_count = 256, palette_rotation = 0;
    uint8_t system_colours = 0, halftone = 0;
    char palette_file[128] = {};
};

struct Options {
    std::string input, output;
    int64_t data_rate = 250000;  // /n: 0 lossless, above 200 bytes per second, else percent
    int64_t peak_num = 3;        // /m: up to 10 a multiple of the frame share, else bytes per second
    uint64_t peak_den = 1;
    int64_t level = 0;  // /l: -1 no sound; plus 100 for the transform codec
    uint32_t sound_rate = 0, sound_bits = 0, sound_channels = 0;  // /r /b /c
    uint32_t key_interval = 0;                                    // /k
    uint32_t change_percent = 0;                                  // /j
    uint32_t picture = 0;                                         // /p: 1 interlaced, 2 doubled
    bool overwrite = false;                                       // /o
    bool help = false;
    bool source_palettes = false;  // a palette switch hands palettes to the frame source
    SourceSwitches source;
    std::vector<std::string> warnings;
};

// Reads every switch and the two names off the line. False with the reason in
// `error` for a bad value, an unknown switch or a missing name.
bool parse_options(tools::ArgLine& line, Options& o, std::string& error);

}  // namespace fw::zemb
