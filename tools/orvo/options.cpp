// Reading and checking the orvo program's switches.
#include "options.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "kvt_strings.h"
#include "kvtutil/input/y4m/y4m.h"
#include "tools/common/switch_values.h"

namespace fw::orvo {

namespace {

// Switches of the compressor's option dialog that need an input kind or a
// stage this program does not have yet. They are taken off the line with a
// warning, never silently. `off` is a value that means "not used".
struct Unavailable {
    // Upper-case letter as looked up on the ArgLine; read_unavailable lowers A to Z only for the
    // warning text.
    char letter;
    const char* what;
    // A null `off` means every value of that switch produces a warning.
    const char* off;
};
// For /l only the value "-1" is taken without a warning; "/l5" warns, as does any value of /r, /b
// or /c.
constexpr Unavailable kUnavailable[] = {
    {'L', "sound compression", "-1"},
    {'R', "sound rate conversion", nullptr},
    {'B', "sound sample size", nullptr},
    {'C', "sound channels", nullptr},
};

// Frames are counted in 24 bits: the largest frame number a clip may use.
constexpr int64_t kLastFrame = 16777215;
// Upper bound for switches whose values end up in int32_t or uint32_t fields, so those casts can't
// wrap.
constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();

// Used for the checks read_number can't express, such as the residues of /i, /z and /; values.
std::string out_of_range(char letter, int64_t value, const char* expected) {
    return "Switch " + tools::switch_text(letter, std::to_string(value)) + ": out of range; give " +
           expected + ".";
}

// /f and /a: a frame rate, or a negative frame period (in milliseconds down to
// -1500, in 1/100000 s below that).
bool read_rate(tools::ArgLine& line, char letter, bool& given, uint32_t& num, uint32_t& den,
               std::string& error) {
    std::optional<tools::Fraction> rate;
    std::string written;
    if (!tools::read_fraction(line, letter, "a frame rate, or a negative frame period", rate, error,
                              &written))
        return false;
    // An absent switch leaves num, den and `given` as they were, so the defaults in Options stay.
    if (!rate) return true;
    if (rate->num > 0) {
        num = static_cast<uint32_t>(rate->num);
        den = static_cast<uint32_t>(rate->den);
    } else if (rate->num < 0) {
        // A negative value is a period. /f-40 gives period 40, which is not above 1500, so the
        // unit is 1000: num 1000, den 40, reduced to 25/1. /f-2000 uses unit 100000: 100000/2000,
        // reduced to 50/1.
        const uint64_t period = static_cast<uint64_t>(-rate->num);
        const uint64_t unit = period / rate->den > 1500 ? 100000 : 1000;
        // The numerator is the fraction's denominator times the unit; the check keeps it inside
        // uint32_t before the casts below.
        if (rate->den * unit > std::numeric_limits<uint32_t>::max()) {
            error =
                "Switch " + tools::switch_text(letter, written) + ": the frame period has too many decimals.";
            return false;
        }
        num = static_cast<uint32_t>(rate->den * unit);
        den = static_cast<uint32_t>(period);
        GCDNums(&num, &den);
    }
    // A zero rate skips both branches and is checked as 0 frames per second.
    const double fps = rate->num == 0 ? 0.0 : static_cast<double>(num) / den;
    if (fps < tools::y4m::kMinFps || fps > tools::y4m::kMaxFps) {
        error = "Switch " + tools::switch_text(letter, written) +
                ": out of range; give a frame rate from 0.01 to 1000 frames per second.";
        return false;
    }
    given = true;
    return true;
}

bool read_rates(tools::ArgLine& line, Options& o, std::string& error) {
    std::optional<int64_t> v;
    if (!tools::read_number(line, 'D', 1, kInt32Max,
                            "a data rate in bytes per second above 200, or 1 to 200 percent", v, error))
        return false;
    // read_number has already held the value to 1..kInt32Max; plan_budget reads 1 to 200 as a
    // percent and larger values as bytes per second.
    if (v) o.data_rate = static_cast<int32_t>(*v);
    std::optional<tools::Fraction> peak;
    if (!tools::read_fraction(line, 'M', "a multiple of the frame target (up to 10) or bytes per second",
                              peak, error))
        return false;
    if (peak) {
        if (peak->num <= 0) {
            error = "Switch " + tools::switch_text('M', std::to_string(peak->num)) +
                    ": must be above 0 (a multiple of the frame target up to 10, or bytes per second).";
            return false;
        }
        o.peak_num = static_cast<int32_t>(peak->num);
        o.peak_den = static_cast<uint32_t>(peak->den);
    }
    // /f fills the force_* fields and /a the adjust_* fields; && stops at the first error, leaving
    // its message in `error`.
    return read_rate(line, 'F', o.force_rate, o.force_num, o.force_den, error) &&
           read_rate(line, 'A', o.adjust_rate, o.adjust_num, o.adjust_den, error);
}

bool read_crop(tools::ArgLine& line, Options& o, std::string& error) {
    constexpr int64_t kMaxSide = 16384;
    std::optional<int64_t> v;
    if (!tools::read_number(line, 'X', -kMaxSide, kMaxSide, "the first column; negative: a black border", v,
                            error))
        return false;
    if (v) o.crop_x = static_cast<int32_t>(*v);
    // Reset before each read, so the `if (v)` below only sees a value from this switch.
    v.reset();
    if (!tools::read_number(line, 'Y', -kMaxSide, kMaxSide, "the first row; negative: a black border", v,
                            error))
        return false;
    if (v) o.crop_y = static_cast<int32_t>(*v);
    v.reset();
    if (!tools::read_number(line, 'W', 0, kMaxSide, "a width in pixels; 0: the whole picture", v, error))
        return false;
    if (v) o.crop_width = static_cast<uint32_t>(*v);
    v.reset();
    if (!tools::read_number(line, 'H', 0, kMaxSide, "a height in pixels; 0: the whole picture", v, error))
        return false;
    if (v) o.crop_height = static_cast<uint32_t>(*v);
    bool hinted = false;
    // `hinted` tells apart a /@ with an empty name, which is an error, from no /@ at all.
    o.hint_file = line.text('@', "", &hinted);
    if (hinted && o.hint_file.empty()) {
        error = "Switch /@: give the name of a hint file.";
        return false;
    }
    return true;
}

bool read_frames_and_keys(tools::ArgLine& line, Options& o, std::string& error) {
    std::optional<int64_t> v;
    if (!tools::read_number(line, 'P', 2, 64, "frames looked ahead", v, error)) return false;
    if (v) o.preview = static_cast<int32_t>(*v);
    v.reset();
    if (!tools::read_number(line, 'K', 0, kInt32Max,
                            "the most frames from one key frame to the next; 0: none forced", v, error))
        return false;
    if (v) o.key_interval = static_cast<uint32_t>(*v);
    v.reset();
    if (!tools::read_number(line, 'J', 0, 100, "percent of the picture changed; 0: off", v, error))
        return false;
    if (v) o.change_percent = static_cast<uint32_t>(*v);
    v.reset();
    if (!tools::read_number(line, 'S', 1, kLastFrame, "the first input frame, 1 is the first", v, error))
        return false;
    if (v) o.start = static_cast<uint32_t>(*v);
    v.reset();
    if (!tools::read_number(line, 'E', 0, kInt32Max, "the last input frame; 0: the last of the clip", v,
                            error))
        return false;
    if (v) o.end = static_cast<uint32_t>(*v);
    // /e0 means the last frame and skips the check; /s10 /e5 fails. max() keeps the comparison at
    // least 1 whatever start holds.
    if (o.end != 0 && o.end < std::max(o.start, 1u)) {
        error = "The end frame (/e" + std::to_string(o.end) + ") comes before the start frame.";
        return false;
    }
    return true;
}

bool read_picture(tools::ArgLine& line, Options& o, std::string& error) {
    std::optional<int64_t> v;
    constexpr const char* kScaling = "0 to 5 (playback scaling), or 100 to 105 to compress as grayscale";
    if (!tools::read_number(line, 'I', 0, 105, kScaling, v, error)) return false;
    if (v) {
        // read_number lets 0 to 105 through, so values 6 to 99 are caught here: 7 fails, 104 means
        // grayscale with scaling 4.
        if (*v % 100 > 5) {
            error = out_of_range('I', *v, kScaling);
            return false;
        }
        o.grayscale = *v >= 100;
        o.scaling = static_cast<uint32_t>(*v % 100);
    }
    v.reset();
    constexpr const char* kHalving =
        "0 or 100 (average pixels) or 200 (drop pixels), plus 1000 for an alpha plane";
    if (!tools::read_number(line, 'Z', 0, 1200, kHalving, v, error)) return false;
    if (v) {
        // The thousands digit asks for alpha, and the rest must be 0, 100 or 200: 1100 gives alpha
        // with scaling_type 1, 150 fails.
        const int64_t type = *v % 1000;
        if (type % 100 != 0 || type > 200) {
            error = out_of_range('Z', *v, kHalving);
            return false;
        }
        o.alpha = *v >= 1000;
        o.scaling_type = static_cast<uint32_t>(type / 100);
    }
    return true;
}

// /( and /): pixels, or a negative multiple or fraction of the input size
// (-2 twice, -0.5 half: stored as -1000 minus thousandths).
bool read_scale(tools::ArgLine& line, char letter, int32_t& out, std::string& error) {
    constexpr int64_t kMaxSide = 16384;
    std::optional<tools::Fraction> f;
    std::string written;
    if (!tools::read_fraction(line, letter, "a size in pixels, or a negative multiple of the input size", f,
                              error, &written))
        return false;
    if (!f) return true;
    const int64_t n = f->num, d = f->den;
    int64_t v = 0;
    // Negative multiples become -1000 minus thousandths: /(-2 (n -2, d 1) gives -3000, /)-0.5 (n
    // -1, d 2) gives -1500. /(-1 has n + d equal to 0 and falls to the next branch, which stores
    // -1.
    if (n < 0 && n + d != 0) {
        v = n * 1000 / d - 1000;
    } else if (n != 0 && d != 0) {
        // Positive sizes are pixels with any fraction dropped, so 100.5 becomes 100; 0 stays 0.
        v = n / d;
    }
    // -1000 - 16384 * 1000 is the stored form of the multiple -16384.
    if (v > kMaxSide || v < -1000 - kMaxSide * 1000) {
        error = "Switch " + tools::switch_text(letter, written) +
                ": out of range; give up to 16384 pixels, or a negative multiple up to -16384.";
        return false;
    }
    out = static_cast<int32_t>(v);
    return true;
}

// Same as read_number, but stores into a uint32_t field and leaves it untouched when the switch is
// absent.
bool read_number_into(tools::ArgLine& line, char letter, int64_t low, int64_t high, const char* what,
                      uint32_t& out, std::string& error) {
    std::optional<int64_t> v;
    if (!tools::read_number(line, letter, low, high, what, v, error)) return false;
    if (v) out = static_cast<uint32_t>(*v);
    return true;
}

bool read_filters(tools::ArgLine& line, Options& o, std::string& error) {
    if (!read_scale(line, '(', o.scale_width, error) || !read_scale(line, ')', o.scale_height, error) ||
        !read_number_into(line, '~', 0, 1, "1 to remove noise (3 x 3 median), 0 off", o.denoise, error) ||
        !read_number_into(line, ':', 0, 100, "a smoothing percentage", o.smooth, error) ||
        !read_number_into(line, '{', 0, 128, "a contrast stretch from 0 to 128", o.contrast, error) ||
        !read_number_into(line, '[', 0, 25600, "a brightness in percent (100: unchanged)", o.brightness,
                          error) ||
        !read_number_into(line, '}', 0, 255, "a black clamp level from 0 to 255", o.black_clamp, error))
        return false;
    uint32_t deinterlace = 0;
    if (!read_number_into(line, ';', 0, 10, "0 off, 1 even lines, 2 odd lines, plus 8 to blend", deinterlace,
                          error))
        return false;
    // The low three bits choose the field and 8 adds blending, so 0, 1, 2, 8, 9 and 10 pass; 3 to
    // 7 fail here, and values above 10 were already rejected.
    if ((deinterlace & 7) > 2) {
        error = out_of_range(';', deinterlace, "0 off, 1 even lines, 2 odd lines, plus 8 to blend");
        return false;
    }
    o.deinterlace = deinterlace;
    std::optional<tools::Fraction> gamma;
    std::string written;
    if (!tools::read_fraction(line, ']', "a gamma above 0 (1: unchanged)", gamma, error, &written))
        return false;
    if (gamma) {
        if (gamma->num <= 0) {
            error = "Switch " + tools::switch_text(']', written) + ": give a gamma above 0 (1: unchanged).";
            return false;
        }
        // The reciprocal is stored: /]2.2, read as 11/5, gives 5/11, about 0.4545.
        o.gamma = static_cast<float>(gamma->den) / static_cast<float>(gamma->num);
    }
    return true;
}

void read_unavailable(tools::ArgLine& line, Options& o) {
    for (const Unavailable& u : kUnavailable) {
        // The letter is looked up again until neither text() nor flag() finds it, so each repeated
        // /l, /r, /b or /c gets its own warning.
        for (;;) {
            bool present = false;
            std::string value = line.text(u.letter, "", &present);
            if (!present) {
                if (!line.flag(u.letter)) break;  // a bare /x
                value.clear();
            }
            // The "off" value is passed over without a warning, and the loop goes on to the next
            // occurrence.
            if (u.off && value == u.off) continue;
            o.warnings.push_back(
                std::string("Switch /") +
                static_cast<char>(u.letter >= 'A' && u.letter <= 'Z' ? u.letter | 0x20 : u.letter) + value +
                " (" + u.what + ") is not available for this input yet; it is ignored.");
        }
    }
}

}  // namespace

bool parse_options(tools::ArgLine& line, Options& o, std::string& error) {
    RemoveMinusSwitches(line.data());
    o.help = line.flag('?');
    // /? returns at once: no other switch and no names are checked, so "orvo /?" needs no input or
    // output.
    if (o.help) return true;
    if (!tools::read_flag(line, 'O', o.overwrite, error) || !read_rates(line, o, error) ||
        !read_frames_and_keys(line, o, error) || !read_picture(line, o, error) ||
        !read_crop(line, o, error) || !read_filters(line, o, error)) {
        return false;
    }
    read_unavailable(line, o);
    // Any switch still on the line was taken by none of the readers above; the letter list is
    // handed to leftover_message for its text.
    if (const std::string rest = tools::leftover_switch(line.view()); !rest.empty()) {
        error = tools::leftover_message(rest, "ODMFAPKJSEIZXYWH@()~:{[};]");
        return false;
    }
    // With all switches taken off, the first two remaining names are the input and output, and any
    // third name is an error.
    o.input = line.next_name();
    o.output = line.next_name();
    if (o.input.empty() || o.output.empty()) {
        error = "Give an input and an output name.";
        return false;
    }
    std::string extra = line.next_name();
    if (!extra.empty()) {
        error = "Unexpected argument: " + extra;
        return false;
    }
    return true;
}

// Example: 100 x 100 pixels at 25/1 with /d10 gives 30000 * 25 * 10 / 100 = 75000 bytes per second
// and a target of 3000 bytes a frame; the default peak 3 then gives a maximum of 9000.
Budget plan_budget(const Options& o, uint32_t width, uint32_t height, uint32_t rate_num, uint32_t rate_den) {
    Budget b;
    if (o.data_rate > 200) {
        b.bytes_per_second = static_cast<uint64_t>(o.data_rate);
    } else {
        // A percentage of the uncompressed rate at 3 bytes per pixel.
        const unsigned __int128 raw = static_cast<unsigned __int128>(uint64_t{width} * height * 3) *
                                      rate_num * static_cast<uint32_t>(o.data_rate);
        b.bytes_per_second = static_cast<uint64_t>(raw / (static_cast<unsigned __int128>(rate_den) * 100));
    }
    constexpr uint64_t kMax = std::numeric_limits<uint32_t>::max();
    // Converts a per-second amount (num/den) into bytes for one frame by dividing by the frame
    // rate; the clamp keeps the result between 1 and the largest uint32_t, so a frame never gets 0
    // bytes.
    auto per_frame = [&](unsigned __int128 per_second_num, uint64_t per_second_den) {
        const unsigned __int128 bytes =
            per_second_num * rate_den / (static_cast<unsigned __int128>(rate_num) * per_second_den);
        return static_cast<uint32_t>(std::clamp<unsigned __int128>(bytes, 1, kMax));
    };
    b.target = per_frame(b.bytes_per_second, 1);
    const uint64_t pn = static_cast<uint64_t>(o.peak_num);
    // A peak up to 10 is a multiple of the target; above 10 it is bytes per second, so /m30000 at
    // 25 fps gives 1200 bytes a frame.
    if (pn <= uint64_t{10} * o.peak_den) {
        const unsigned __int128 peak = static_cast<unsigned __int128>(b.target) * pn / o.peak_den;
        b.maximum = static_cast<uint32_t>(std::clamp<unsigned __int128>(peak, 1, kMax));
    } else {
        b.maximum = per_frame(pn, o.peak_den);
    }
    return b;
}

// Each term compares a filter setting with the value that leaves the picture unchanged: brightness
// 100 and gamma 1, the others 0. /]1 is stored as exactly 1.0f.
bool filters_given(const Options& o) {
    return o.scale_width || o.scale_height || o.denoise || o.smooth || o.contrast || o.brightness != 100 ||
           o.gamma != 1.0f || o.black_clamp || o.deinterlace;
}

// The same amount, percent times 256, is packed into both 16-bit halves; 50 gives 12800, so the
// result is 0x32003200. The largest, 100, gives 25600, which still fits 16 bits.
uint32_t smooth_argument(const Options& o) {
    const uint32_t amount = o.smooth * 256;
    return amount | (amount << 16);
}

// Combines the settings from /i and /z into one number: scaling 4 with grayscale and alpha gives
// 1104.
uint32_t option_code(const Options& o) { return o.scaling + (o.grayscale ? 100 : 0) + (o.alpha ? 1000 : 0); }

}  // namespace fw::orvo
