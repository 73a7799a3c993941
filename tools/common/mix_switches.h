// The switches and names the two mixers (orvomix, zembmix) share: read off the
// switch line and checked. Only the track range, the level's default and the
// usage text differ between them.
#pragma once

#include <cstdint>
#include <string>

#include "arg_line.h"

namespace fw::tools {

struct MixOptions {
    std::string movie, sound, output;
    uint32_t movie_offset = 0, sound_offset = 0;
    uint32_t input_track = 0;
    bool overwrite = false, loop = false;
    int32_t level = 4;
    uint32_t track = 1;
    int32_t rate_num = 0;
    uint32_t rate_den = 0;
    int32_t start_frame = 0;
    int32_t out_rate = 0, out_bits = 0, out_channels = 0;
    int32_t start_ms = 0, end_ms = 0;
    // Headerless sound: layout 1 to 5 (/y), its rate (/d) and the bytes
    // skipped at its start (/k).
    int32_t raw_layout = 0;
    uint32_t raw_rate = 11025;
    uint64_t skip_bytes = 0;
    bool raw_switch_unused = false;  // /d or /k given without /y
};

// What tells one mixer from the other on its command line.
struct MixerRules {
    const char* program;  // prefixed to usage errors
    const char* usage;    // printed after a usage error
    int64_t first_track;  // the range of /t
    int64_t last_track;
    const char* track_what;  // /t's description in range errors
};

// Reports a usage error with the usage; returns the exit status 2.
int mix_usage_error(const MixerRules& rules, const std::string& text);

// Reads the switches off the line, then the three names. Returns 0 or the
// exit status of a usage error (reported with the usage).
int read_mix_options(ArgLine& line, const MixerRules& rules, MixOptions& o);

}  // namespace fw::tools
