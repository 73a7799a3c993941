// The hint file of the orvo program (/@name, or /@"*name" for a temporary file
// the program deletes once read): one hint per line,
//   start, end, rate, peak, key, contrast, smooth, black, brightness, gamma, denoise
// separated by commas. Frames start..end (1-based, end 0 or empty: to the last)
// get the data rate `rate` (as /d) and peak `peak` (as /m); key 1 makes the
// span's first frame a key frame. An empty field keeps the run's value. Lines
// that are empty or start with '#' are skipped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fw::orvo {

struct Hint {
    uint32_t start = 1, end = 0;
    std::optional<int32_t> data_rate;
    std::optional<int32_t> peak_num;
    uint32_t peak_den = 1;
    bool key = false;
};

struct HintFile {
    std::vector<Hint> hints;
    std::vector<std::string> warnings;  // fields read but not usable here
};

// Parses the text of a hint file. false with `error` naming the line.
bool parse_hints(const std::string& text, HintFile& out, std::string& error);

// Reads the file named by the /@ value (a leading '*' marks a temporary file,
// deleted after reading). false with `error` when it can't be read or parsed.
bool read_hint_file(const std::string& value, HintFile& out, std::string& error);

// The last hint covering 1-based frame `frame`, or null.
const Hint* hint_for(const std::vector<Hint>& hints, uint32_t frame);

}  // namespace fw::orvo
