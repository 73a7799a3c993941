// The converter's main path: any frame source to an AVI movie, an FLC
// animation or numbered stills through the output writers, with the sound of
// the input's sound (through a sound source) interleaved into AVI movies.
#pragma once

#include <cstdint>
#include <string>

#include "convert.h"
#include "kvt_strings.h"

#include "arg_line.h"

namespace fw::orvoconv {

inline constexpr int kExitCancelled = 130;

// The frame-source switches as GFileCommandLine reads them.
struct SourceSwitches {
    uint32_t flags = 0, force_num = 0, force_den = 0, adjust_num = 0, adjust_den = 0;
    uint32_t denoise = 0, smooth = 0, contrast = 0, brightness = 100, black_clamp = 0;
    float gamma = 1.0f;
    int32_t scale_width = 0, scale_height = 0, crop_x = 0, crop_y = 0;
    uint32_t crop_width = 0, crop_height = 0, start = 0, end = 0;
    uint32_t palette_interval = 0, palette_first = 0, palette_count = 256, palette_rotation = 0;
    uint8_t system_colours = 0, halftone = 0;
    char palette_file[KVT_MAX_PATH + 1] = {};
};

struct ConvertOptions {
    std::string input, output;
    SourceSwitches source;
    bool overwrite = false;  // /o
    int32_t track = 1;       // /n: sound track (1-based), -1 = no sound
    bool track_given = false;
    uint32_t mjpeg_quality = 0;  // /p: 0 uncompressed AVI, else Motion JPEG of that quality
    SoundSwitches sound;
};

// Converts through the output writers; the status services must be open.
// Without an owner the closing summary goes to `summary` for the caller to
// print once the status is closed.
int convert_movie(const ConvertOptions& options, intptr_t owner, std::string& summary);

// Whether the line's output goes through the output writers (or the
// compressor): anything but ".y4m", ".bgra", ".wav", "-" and pipes or devices.
bool is_writer_output(const tools::ArgLine& line);
// Reads the converter's switches off the line and runs it. Returns the exit code.
int run_converter(tools::ArgLine& line, int argc, char** argv);

}  // namespace fw::orvoconv
