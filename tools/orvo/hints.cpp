// Reading the orvo program's hint file.
#include "hints.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "kvt_strings.h"

namespace fw::orvo {

namespace {

// The order matches the comma-separated columns of a hint line, and parse_hints uses the same
// index both to pick a field and to name it in its messages.
constexpr const char* kFieldNames[] = {"start",  "end",   "rate",       "peak",  "key",    "contrast",
                                       "smooth", "black", "brightness", "gamma", "denoise"};
constexpr size_t kFields = std::size(kFieldNames);
// Fields from this index on (contrast to denoise) are only checked for being non-empty and then
// produce a warning; indexes 0 to 4 are the ones parse_line turns into values.
constexpr size_t kFirstFilterField = 5;

std::string trimmed(const std::string& s) {
    // Spaces, tabs and carriage returns are cut from both ends; text made only of these becomes
    // empty, so a blank line with a trailing '\r' is skipped like an empty one.
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

bool whole_number(const std::string& text, int64_t low, int64_t high, int64_t& value) {
    // Capping the text at 11 characters keeps the digit loop far from int64_t overflow, since even
    // "-9999999999" fits; the range test at the end then rejects anything outside low..high.
    if (text.empty() || text.size() > 11) return false;
    // A lone "-" is rejected by the next check, and a leading '+' is not a digit, so it fails in
    // the loop.
    size_t i = text[0] == '-' ? 1 : 0;
    if (i == text.size()) return false;
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        v = v * 10 + (text[i] - '0');
    }
    value = text[0] == '-' ? -v : v;
    return value >= low && value <= high;
}

bool parse_line(const std::vector<std::string>& f, Hint& h, std::string& why) {
    int64_t v = 0;
    if (!f[0].empty()) {
        // Each failing field sets `why` to its column name and returns false through the comma
        // expression; the start must be at least 1 because frames are counted from 1.
        if (!whole_number(f[0], 1, INT32_MAX, v)) return why = "start", false;
        h.start = static_cast<uint32_t>(v);
    }
    if (!f[1].empty()) {
        // An end of 0 is allowed and means the span runs to the last frame.
        if (!whole_number(f[1], 0, INT32_MAX, v)) return why = "end", false;
        h.end = static_cast<uint32_t>(v);
    }
    if (!f[2].empty()) {
        if (!whole_number(f[2], 1, INT32_MAX, v)) return why = "rate", false;
        h.data_rate = static_cast<int32_t>(v);
    }
    if (!f[3].empty()) {
        int32_t n = 0;
        uint32_t d = 1;
        // The field is valid only if atofr consumed all of it and gave a positive numerator;
        // "2.5x" or "0" both fail as "peak".
        const char* end = atofr(f[3].c_str(), &n, &d);
        if (end != f[3].c_str() + f[3].size() || n <= 0) return why = "peak", false;
        h.peak_num = n;
        h.peak_den = d;
    }
    if (!f[4].empty()) {
        // Only 0 or 1 are taken; 1 sets key.
        if (!whole_number(f[4], 0, 1, v)) return why = "key", false;
        h.key = v == 1;
    }
    return true;
}

}  // namespace

bool parse_hints(const std::string& text, HintFile& out, std::string& error) {
    std::istringstream in(text);
    std::string line;
    for (uint32_t number = 1; std::getline(in, line); ++number) {
        line = trimmed(line);
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::stringstream parts(line);
        for (std::string field; std::getline(parts, field, ',');) fields.push_back(trimmed(field));
        // The count is taken before padding, so a line may give fewer fields; resize then adds
        // empty strings, which keep the run's values.
        if (fields.size() > kFields) {
            error = "Hint line " + std::to_string(number) + " has more than " + std::to_string(kFields) +
                    " fields.";
            return false;
        }
        fields.resize(kFields);
        Hint h;
        std::string why;
        if (!parse_line(fields, h, why)) {
            error = "Hint line " + std::to_string(number) + ": the " + why + " field is not valid.";
            return false;
        }
        // An open-ended span (end 0) skips the order check; "10, 5" fails, while "10, 0" covers
        // frame 10 to the last.
        if (h.end != 0 && h.end < h.start) {
            error = "Hint line " + std::to_string(number) + ": the end comes before the start.";
            return false;
        }
        for (size_t i = kFirstFilterField; i < kFields; ++i) {
            if (!fields[i].empty())
                out.warnings.push_back("Hint line " + std::to_string(number) + ": the " + kFieldNames[i] +
                                       " field is not available for this input yet; it is ignored.");
        }
        // Hints are kept in file order, which hint_for relies on when spans overlap.
        out.hints.push_back(h);
    }
    return true;
}

bool read_hint_file(const std::string& value, HintFile& out, std::string& error) {
    const bool temporary = !value.empty() && value[0] == '*';
    const std::string name = temporary ? value.substr(1) : value;
    std::ifstream in(name, std::ios::binary);
    if (!in) {
        error = "Can't read the hint file " + name + ".";
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    in.close();
    // The temporary file is removed once its whole text has been read, before parsing, so it is
    // gone even when parse_hints then reports an error.
    if (temporary) ::unlink(name.c_str());
    return parse_hints(text.str(), out, error);
}

const Hint* hint_for(const std::vector<Hint>& hints, uint32_t frame) {
    const Hint* found = nullptr;
    for (const Hint& h : hints)
        if (frame >= h.start && (h.end == 0 || frame <= h.end)) found = &h;
    return found;
}

}  // namespace fw::orvo
