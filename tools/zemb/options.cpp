// Reading and checking the zemb program's switches.
#include "options.h"

#include <limits>
#include <optional>

#include "kvt_input.h"
#include "kvt_strings.h"
#include "tools/common/switch_values.h"

namespace fw::zemb {
namespace {

// Upper bound for the switches that take a plain count or rate.
constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();

// Reads /n and /m. A switch that is absent leaves the default in Options. /n may be 0 to
// INT32_MAX. /m is a fraction whose numerator must be above 0.
bool read_rates(tools::ArgLine& line, Options& o, std::string& error) {
    std::optional<int64_t> v;
    if (!tools::read_number(line, 'N', 0, kInt32Max,
                            "0 (lossless), a data rate in bytes per second above 200, or 1 to 200 percent", v,
                            error))
        return false;
    if (v) o.data_rate = *v;
    std::optional<tools::Fraction> peak;
    if (!tools::read_fraction(line, 'M', "a multiple of the frame share (up to 10) or bytes per second", peak,
                              error))
        return false;
    if (peak) {
        if (peak->num <= 0) {
            error = "Switch " + tools::switch_text('M', std::to_string(peak->num)) +
                    ": must be above 0 (a multiple of the frame share up to 10, or bytes per second).";
            return false;
        }
        o.peak_num = peak->num;
        o.peak_den = peak->den;
    }
    return true;
}

// Reads /l, /r, /b and /c. /l may be -1 to 299, and its meaning above 199 is settled later. /b is
// read as 0 to 16 and then limited to 0, 8 and 16, where 0 keeps the input's bits. /c may be 0 to
// 2, and /r 0 to 192000.
bool read_sound(tools::ArgLine& line, Options& o, std::string& error) {
    std::optional<int64_t> v;
    if (!tools::read_number(line, 'L', -1, 299,
                            "-1 (no sound), a level 0 to 99, plus 100 for the transform codec", v, error))
        return false;
    if (v) o.level = *v;
    v.reset();
    if (!tools::read_number(line, 'R', 0, 192000, "a sound rate in Hz (0: the input's)", v, error))
        return false;
    if (v) o.sound_rate = static_cast<uint32_t>(*v);
    v.reset();
    if (!tools::read_number(line, 'B', 0, 16, "8 or 16 bits per sample", v, error)) return false;
    if (v) {
        if (*v != 0 && *v != 8 && *v != 16) {
            error = "Switch /b" + std::to_string(*v) + ": give 8 or 16 bits per sample.";
            return false;
        }
        o.sound_bits = static_cast<uint32_t>(*v);
    }
    v.reset();
    if (!tools::read_number(line, 'C', 0, 2, "1 (mono) or 2 (stereo) channels", v, error)) return false;
    if (v) o.sound_channels = static_cast<uint32_t>(*v);
    return true;
}

// Reads /k, /j, /p, /v and /@. /v and /@ are accepted but only add warnings, which run() shows as
// notices before anything else.
bool read_frames(tools::ArgLine& line, Options& o, std::string& error) {
    std::optional<int64_t> v;
    if (!tools::read_number(line, 'K', 0, kInt32Max, "a key frame every N frames (0: none)", v, error))
        return false;
    if (v) o.key_interval = static_cast<uint32_t>(*v);
    v.reset();
    if (!tools::read_number(line, 'J', 0, 100, "0 to 100 percent of changed blocks", v, error)) return false;
    if (v) o.change_percent = static_cast<uint32_t>(*v);
    v.reset();
    if (!tools::read_number(line, 'P', 0, 2, "1 (interlaced) or 2 (doubled)", v, error)) return false;
    if (v) o.picture = static_cast<uint32_t>(*v);
    v.reset();
    if (!tools::read_number(line, 'V', 2, 64, "2 to 64 frames", v, error)) return false;
    if (v)
        o.warnings.push_back(
            "Switch /v: zemb plans the whole clip at once, so the preview frame count has no effect.");
    bool hinted = false;
    const std::string hint = line.text('@', "", &hinted);
    if (hinted)
        o.warnings.push_back("Switch /@: zemb reads no hint file; " + (hint.empty() ? "it" : hint) +
                             " is ignored.");
    return true;
}

// The frame source's switches; palette switches other than /u hand the
// palettes to the frame source.
void read_source(tools::ArgLine& line, Options& o) {
    SourceSwitches& s = o.source;
    GFileCommandLine(line.data(), &s.flags, &s.force_num, &s.force_den, &s.adjust_num, &s.adjust_den,
                     &s.denoise, &s.smooth, &s.contrast, &s.brightness, &s.gamma, &s.black_clamp,
                     &s.scale_width, &s.scale_height, &s.crop_x, &s.crop_y, &s.crop_width, &s.crop_height,
                     &s.start, &s.end, &s.palette_interval, &s.palette_first, &s.palette_count,
                     &s.palette_rotation, &s.system_colours, &s.halftone, s.palette_file);
    o.source_palettes = (s.flags & GFILE_PALETTE_MASK) != 0 || s.palette_count != 256 ||
                        s.palette_first != 0 || s.palette_rotation != 0 || s.palette_file[0] != 0 ||
                        s.system_colours == 1 || s.halftone != 0;
}

}  // namespace

// /o and /? are read first, and /? returns before the other switches are checked. The frame
// source's switches are taken after zemb's own. Anything still left on the line is an error that
// lists zemb's letters. Exactly two names must follow.
bool parse_options(tools::ArgLine& line, Options& o, std::string& error) {
    if (!tools::read_flag(line, 'O', o.overwrite, error) || !tools::read_flag(line, '?', o.help, error))
        return false;
    if (o.help) return true;
    if (!read_rates(line, o, error) || !read_sound(line, o, error) || !read_frames(line, o, error))
        return false;
    read_source(line, o);
    const std::string left = tools::leftover_switch(line.view());
    if (!left.empty()) {
        error = tools::leftover_message(left, "NMLRBCKJPVO");
        return false;
    }
    o.input = line.next_name();
    o.output = line.next_name();
    if (o.input.empty() || o.output.empty()) {
        error = "Give an input and an output name.";
        return false;
    }
    if (!line.next_name().empty()) {
        error = "Too many names: give one input and one output.";
        return false;
    }
    return true;
}

}  // namespace fw::zemb
