// Reading and checking the orvo program's switches.
#include "options.h"

#include <algorithm>
#include <limits>

#include "kvt_strings.h"
#include "kvtutil/input/y4m/y4m.h"

namespace fw::orvo {

namespace {

// Switches of the compressor's option dialog that need an input kind or a
// stage this program does not have yet. They are taken off the line with a
// warning, never silently. `off` is a value that means "not used".
struct Unavailable {
    char letter;
    const char* what;
    const char* off;
};
constexpr Unavailable kUnavailable[] = {
    {'L', "sound compression", "-1"},
    {'{', "contrast", nullptr},
    {'}', "black clamp", nullptr},
    {'[', "brightness", nullptr},
    {']', "gamma correction", nullptr},
    {':', "smoothing", nullptr},
    {'~', "de-noising", "0"},
    {';', "de-interlacing", "0"},
    {'(', "scaling (width)", nullptr},
    {')', "scaling (height)", nullptr},
    {'R', "sound rate conversion", nullptr},
    {'B', "sound sample size", nullptr},
    {'C', "sound channels", nullptr},
};

bool is_blank(char c) { return static_cast<signed char>(c) <= 32; }

// A whole decimal number within [low, high].
bool parse_int(const std::string& text, int64_t low, int64_t high, int64_t& value) {
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) ++i;
    if (i == text.size() || text.size() - i > 10) return false;
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        v = v * 10 + (text[i] - '0');
    }
    value = negative ? -v : v;
    return value >= low && value <= high;
}

// A fraction such as 29.97 or 30000;1001, the whole text consumed.
bool parse_fraction(const std::string& text, int32_t& num, uint32_t& den) {
    if (text.empty()) return false;
    const char* end = atofr(text.c_str(), &num, &den);
    return end == text.c_str() + text.size() && end != text.c_str();
}

bool bad_value(char letter, const std::string& value, const char* expected, std::string& error) {
    error = std::string("Switch /") + static_cast<char>(letter | 0x20) + value + ": " + expected + ".";
    return false;
}

// Reads the text switch `letter` into an integer in [low, high]; `present`
// tells whether it was there.
bool number_switch(tools::ArgLine& line, char letter, int64_t low, int64_t high, const char* expected,
                   int64_t& value, bool& present, std::string& error) {
    const std::string text = line.text(letter, "", &present);
    if (!present) return true;
    return parse_int(text, low, high, value) || bad_value(letter, text, expected, error);
}

// /f and /a: a frame rate, or a negative frame period.
bool read_rate(tools::ArgLine& line, char letter, bool& given, uint32_t& num, uint32_t& den, std::string& error) {
    bool present = false;
    const std::string text = line.text(letter, "", &present);
    if (!present) return true;
    int32_t n = 0;
    uint32_t d = 1;
    if (!parse_fraction(text, n, d) || n == 0) return bad_value(letter, text, "a frame rate such as 25 or 29.97", error);
    if (n > 0) {
        num = static_cast<uint32_t>(n);
        den = d;
    } else {
        // Negative: a frame period, in milliseconds down to -1500, in
        // 1/100000 s below that.
        const uint64_t period = static_cast<uint64_t>(-static_cast<int64_t>(n));
        const int64_t q = static_cast<int64_t>(n) / static_cast<int64_t>(d);
        const uint64_t unit = q < -1500 ? 100000 : 1000;
        if (uint64_t{d} * unit > std::numeric_limits<uint32_t>::max())
            return bad_value(letter, text, "a frame rate such as 25 or 29.97", error);
        num = static_cast<uint32_t>(uint64_t{d} * unit);
        den = static_cast<uint32_t>(period);
        GCDNums(&num, &den);
    }
    const double fps = static_cast<double>(num) / den;
    if (fps < tools::y4m::kMinFps || fps > tools::y4m::kMaxFps)
        return bad_value(letter, text, "a frame rate from 0.01 to 1000 frames per second", error);
    given = true;
    return true;
}

bool read_rates(tools::ArgLine& line, Options& o, std::string& error) {
    int64_t v = 0;
    bool present = false;
    if (!number_switch(line, 'D', 1, std::numeric_limits<int32_t>::max(),
                       "a data rate in bytes per second (above 200) or a percentage (1 to 200)", v, present,
                       error))
        return false;
    if (present) o.data_rate = static_cast<int32_t>(v);
    const std::string peak = line.text('M', "", &present);
    if (present) {
        if (!parse_fraction(peak, o.peak_num, o.peak_den) || o.peak_num <= 0) {
            return bad_value(
                'M', peak, "a multiple of the frame target (up to 10) or a rate in bytes per second", error);
        }
    }
    return read_rate(line, 'F', o.force_rate, o.force_num, o.force_den, error) &&
           read_rate(line, 'A', o.adjust_rate, o.adjust_num, o.adjust_den, error);
}

bool read_crop(tools::ArgLine& line, Options& o, std::string& error) {
    int64_t v = 0;
    bool present = false;
    constexpr int64_t kMaxSide = 16384;
    if (!number_switch(line, 'X', -kMaxSide, kMaxSide, "a column (negative: a black border)", v, present, error))
        return false;
    if (present) o.crop_x = static_cast<int32_t>(v);
    if (!number_switch(line, 'Y', -kMaxSide, kMaxSide, "a row (negative: a black border)", v, present, error))
        return false;
    if (present) o.crop_y = static_cast<int32_t>(v);
    if (!number_switch(line, 'W', 0, kMaxSide, "a width in pixels (0: the whole picture)", v, present, error))
        return false;
    if (present) o.crop_width = static_cast<uint32_t>(v);
    if (!number_switch(line, 'H', 0, kMaxSide, "a height in pixels (0: the whole picture)", v, present, error))
        return false;
    if (present) o.crop_height = static_cast<uint32_t>(v);
    return true;
}

bool read_frames_and_keys(tools::ArgLine& line, Options& o, std::string& error) {
    int64_t v = 0;
    bool present = false;
    if (!number_switch(line, 'P', 0, 1000000, "a number of frames (2 to 64)", v, present, error))
        return false;
    if (present) o.preview = static_cast<int32_t>(v);
    if (!number_switch(line, 'K', 0, std::numeric_limits<int32_t>::max(), "a number of frames", v, present,
                       error))
        return false;
    if (present) o.key_interval = static_cast<uint32_t>(v);
    if (!number_switch(line, 'J', 0, 100, "a percentage from 1 to 100 (0: off)", v, present, error))
        return false;
    if (present) o.change_percent = static_cast<uint32_t>(v);
    if (!number_switch(line, 'S', 0, std::numeric_limits<int32_t>::max(), "a frame number (1 is the first)",
                       v, present, error))
        return false;
    if (present) o.start = static_cast<uint32_t>(v);
    if (!number_switch(line, 'E', 0, std::numeric_limits<int32_t>::max(), "a frame number (0: the last)", v,
                       present, error))
        return false;
    if (present) o.end = static_cast<uint32_t>(v);
    if (o.end != 0 && o.end < std::max(o.start, 1u)) {
        error = "The end frame (/e" + std::to_string(o.end) + ") comes before the start frame.";
        return false;
    }
    return true;
}

bool read_picture(tools::ArgLine& line, Options& o, std::string& error) {
    int64_t v = 0;
    bool present = false;
    if (!number_switch(line, 'I', 0, 199, "a scaling code (0 to 5), plus 100 for grayscale", v, present,
                       error))
        return false;
    if (present) {
        o.grayscale = v > 99;
        o.scaling = static_cast<uint32_t>(v % 100);
        if (o.scaling > 5) o.scaling = 0;
    }
    if (!number_switch(line, 'Z', 0, 1999, "a scaling type (0, 100 or 200), plus 1000 for alpha", v, present,
                       error))
        return false;
    if (present) {
        o.alpha = v >= 1000;
        const int64_t type = v % 1000;
        o.scaling_type = type >= 200 ? 2 : type >= 100 ? 1 : 0;
    }
    return true;
}

void read_unavailable(tools::ArgLine& line, Options& o) {
    for (const Unavailable& u : kUnavailable) {
        for (;;) {
            bool present = false;
            std::string value = line.text(u.letter, "", &present);
            if (!present) {
                if (!line.flag(u.letter)) break;  // a bare /x
                value.clear();
            }
            if (u.off && value == u.off) continue;
            o.warnings.push_back(
                std::string("Switch /") +
                static_cast<char>(u.letter >= 'A' && u.letter <= 'Z' ? u.letter | 0x20 : u.letter) + value +
                " (" + u.what + ") is not available for this input yet; it is ignored.");
        }
    }
}

// The first switch still on the line (a '/' at the start, after a blank or
// after a closing quote, outside quotes), or empty.
std::string leftover_switch(std::string_view line) {
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') {
            quoted = !quoted;
            continue;
        }
        if (quoted || line[i] != '/') continue;
        if (i != 0 && !is_blank(line[i - 1]) && line[i - 1] != '"') continue;
        size_t end = i + 1;
        while (end < line.size() && !is_blank(line[end])) ++end;
        return std::string(line.substr(i, end - i));
    }
    return {};
}

}  // namespace

bool parse_options(tools::ArgLine& line, Options& o, std::string& error) {
    RemoveMinusSwitches(line.data());
    o.help = line.flag('?');
    if (o.help) return true;
    o.overwrite = line.flag('O');
    if (!read_rates(line, o, error) || !read_frames_and_keys(line, o, error) ||
        !read_picture(line, o, error) || !read_crop(line, o, error)) {
        return false;
    }
    bool hinted = false;
    o.hint_file = line.text('@', "", &hinted);
    if (hinted && o.hint_file.empty()) {
        error = "Switch /@: the name of a hint file.";
        return false;
    }
    read_unavailable(line, o);
    if (const std::string rest = leftover_switch(line.view()); !rest.empty()) {
        error = "Unknown switch, or a switch without its value: " + rest;
        return false;
    }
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

Budget plan_budget(const Options& o, uint32_t width, uint32_t height, uint32_t rate_num, uint32_t rate_den) {
    Budget b;
    if (o.data_rate > 200) {
        b.bytes_per_second = static_cast<uint64_t>(o.data_rate);
    } else {
        // A percentage of the uncompressed rate at 3 bytes per pixel.
        const unsigned __int128 raw = static_cast<unsigned __int128>(uint64_t{width} * height * 3) *
                                      rate_num * static_cast<uint32_t>(o.data_rate);
        b.bytes_per_second = static_cast<uint64_t>(raw / (uint64_t{rate_den} * 100));
    }
    constexpr uint64_t kMax = std::numeric_limits<uint32_t>::max();
    auto per_frame = [&](unsigned __int128 per_second_num, uint64_t per_second_den) {
        const unsigned __int128 bytes = per_second_num * rate_den / (uint64_t{rate_num} * per_second_den);
        return static_cast<uint32_t>(std::clamp<unsigned __int128>(bytes, 1, kMax));
    };
    b.target = per_frame(b.bytes_per_second, 1);
    const uint64_t pn = static_cast<uint64_t>(o.peak_num);
    if (pn <= uint64_t{10} * o.peak_den) {
        const unsigned __int128 peak = static_cast<unsigned __int128>(b.target) * pn / o.peak_den;
        b.maximum = static_cast<uint32_t>(std::clamp<unsigned __int128>(peak, 1, kMax));
    } else {
        b.maximum = per_frame(pn, o.peak_den);
    }
    return b;
}

uint32_t option_code(const Options& o) { return o.scaling + (o.grayscale ? 100 : 0) + (o.alpha ? 1000 : 0); }

}  // namespace fw::orvo
