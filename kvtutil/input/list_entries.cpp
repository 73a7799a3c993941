// List lines and numbered sequences. A line is a name, optionally with /S
// first frame, /E last frame and /L repeat count; '#' starts a comment. A name
// with '?' in place of digits is a numbered sequence: "shot???.png*1-48" runs
// from shot001.png to shot048.png, "*12-10" runs downwards. Without a last
// number the run ends at the first number whose file is missing.
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "kvt_strings.h"
#include "list_entries.h"

namespace fw::input {

namespace {

constexpr int32_t kDefaultStart = 1;
constexpr int32_t kDefaultEnd = 0x3FFFFFFF;
constexpr uint32_t kLineBytes = 128;

struct Line {
    std::string name;
    int32_t start = kDefaultStart, end = kDefaultEnd;
};

// Reads the switches off one line; a '#' line comes back empty.
Line parse_line(ListCursor& c, std::string text) {
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back(0);
    Line line;
    line.start = GetSwitchNum(buf.data(), 'S', kDefaultStart);
    line.end = GetSwitchNum(buf.data(), 'E', kDefaultEnd);
    c.repeat_count = GetSwitchNum(buf.data(), 'L', 0) - 1;
    Trim(buf.data());
    if (buf[0] == '#') {
        buf[0] = 0;
        c.repeat_count = 0;
    }
    RemoveQuotes(buf.data());
    line.name = buf.data();
    return line;
}

// The next line: from the list file, or the record's own name (quoted, so
// that the '/' of a path is never read as a switch).
bool read_line(FrameSource& fs, std::string& text) {
    ListCursor& c = fs.state->list;
    if (!c.file) {
        text = std::string("\"") + fs.file_name + "\"";
        return true;
    }
    if (KVTFileAtEnd(c.file.get())) return false;
    char buffer[kLineBytes];
    KVTFileGetLine(c.file.get(), buffer, sizeof buffer);
    text = buffer;
    return true;
}

uint32_t digit_count(const std::string& pattern) {
    return static_cast<uint32_t>(std::count(pattern.begin(), pattern.end(), '?'));
}

// The current number of the run and its name; false when an open-ended run
// meets a missing file (which ends the run).
bool take_sequence_entry(ListCursor& c, ListEntry& e) {
    const uint32_t n = c.sum ? c.sum - c.next : c.next;
    const bool first = c.next == c.run_first;
    e.name = sequence_name(c.pattern, n);
    e.start = e.end = 0;
    if (c.open_ended && !first && ::access(e.name.c_str(), F_OK) != 0) {
        c.next = c.end;
        return false;
    }
    ++c.next;
    return true;
}

// Starts the run a '?' line describes. Returns false when a lone sequence has
// been used up once (the caller then reports the end of the list).
bool start_sequence(FrameSource& fs, const Line& line, ListEntry& e) {
    ListCursor& c = fs.state->list;
    uint32_t start = static_cast<uint32_t>(line.start), end = static_cast<uint32_t>(line.end);
    bool explicit_end = line.end != kDefaultEnd;
    std::string name = line.name;
    const size_t star = name.find('*', name.find('?'));
    if (star != std::string::npos) {
        const std::string rest = name.substr(star + 1);
        name.resize(star);
        const uint32_t first = static_cast<uint32_t>(atoU32(rest.c_str()));
        start += first - 1;
        end += first - 1;
        if (const size_t dash = rest.find('-'); dash != std::string::npos) {
            end = std::min(end, static_cast<uint32_t>(atoU32(rest.c_str() + dash + 1)));
            explicit_end = true;
        }
    }
    if (!explicit_end) {
        // Numbers wider than the pattern would only repeat earlier names.
        const uint32_t digits = digit_count(name);
        uint64_t largest = 1;
        for (uint32_t i = 0; i < digits && largest <= UINT32_MAX; ++i) largest *= 10;
        end = static_cast<uint32_t>(std::min<uint64_t>(end, largest - 1));
    }
    c.sum = 0;
    if (start > end) {
        c.sum = start + end;
        std::swap(start, end);
    }
    c.pattern = name;
    c.next = c.run_first = start;
    const uint32_t old_end = c.end;
    c.end = end + 1;
    c.open_ended = !explicit_end;
    if (!c.file && old_end != 0) {
        e = {};
        return false;
    }
    take_sequence_entry(c, e);
    return true;
}

}  // namespace

std::string sequence_name(const std::string& pattern, uint32_t n) {
    std::string name = pattern;
    for (size_t i = name.size(); i-- > 0;) {
        if (name[i] != '?') continue;
        name[i] = static_cast<char>('0' + n % 10);
        n /= 10;
    }
    return name;
}

bool open_list_file(FrameSource& fs) {
    fs.state->list.file.reset(KVTFileOpen(4096, fs.file_name, KVTFILE_READ));
    return fs.state->list.file != nullptr;
}

void rewind_list(FrameSource& fs) {
    ListCursor& c = fs.state->list;
    if (c.file) KVTFileSetPos(c.file.get(), 0);
    c.next = c.end = c.sum = c.run_first = 0;
    c.repeat_count = 0;
    c.pattern.clear();
}

bool first_entry_is_sequence(FrameSource& fs, ListEntry& entry) {
    if (std::string(fs.file_name).find('"') != std::string::npos) return false;
    return next_list_entry(fs, entry) && !entry.name.empty();
}

bool next_list_entry(FrameSource& fs, ListEntry& e) {
    ListCursor& c = fs.state->list;
    if (c.repeat_count > 0) {
        --c.repeat_count;
        e = {c.repeated_line, c.repeated_start, c.repeated_end};
        return true;
    }
    if (c.next < c.end && take_sequence_entry(c, e)) return true;
    for (;;) {
        std::string text;
        if (!read_line(fs, text)) {
            KVTFileSetPos(c.file.get(), 0);
            e = {};
            return false;
        }
        Line line = parse_line(c, text);
        if (line.name.find('?') != std::string::npos) return start_sequence(fs, line, e);
        if (line.name.empty()) {
            if (!c.file) {
                e = {};
                return false;
            }
            continue;
        }
        if (line.start == kDefaultStart && line.end == kDefaultEnd) line.start = line.end = 0;
        e = {line.name, static_cast<uint32_t>(line.start), static_cast<uint32_t>(line.end)};
        if (c.repeat_count > 0) {
            c.repeated_line = e.name;
            c.repeated_start = e.start;
            c.repeated_end = e.end;
        }
        return false;
    }
}

}  // namespace fw::input
