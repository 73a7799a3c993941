// Reading and writing values of the INI profile.
#include "kvtutil/util/profile.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace fw {
namespace {

// Lines longer than this are skipped; a profile has short lines.
constexpr size_t kLineRoom = 1024;

// Skips leading blanks and cuts trailing blanks and line ends in place, returning a pointer into
// the same buffer.
char* trim(char* s) {
    while (*s == ' ' || *s == '\t') ++s;
    size_t n = std::strlen(s);
    while (n && (s[n - 1] == ' ' || s[n - 1] == '\t' || s[n - 1] == '\r' || s[n - 1] == '\n')) s[--n] = '\0';
    return s;
}

}  // namespace

std::string profile_path() {
    // An empty variable counts as unset, and the next place in the list is tried.
    if (const char* p = std::getenv("FRAMEWRIGHT_CONFIG"); p && *p) return p;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x)
        return std::string(x) + "/framewright/framewright.ini";
    if (const char* h = std::getenv("HOME"); h && *h)
        return std::string(h) + "/.config/framewright/framewright.ini";
    return {};
}

namespace {

// Copies the value of key in section into value; false when it is missing.
bool find_value(const char* section, const char* key, std::string& value) {
    const std::string path = profile_path();
    if (path.empty()) return false;
    std::FILE* f = std::fopen(path.c_str(), "re");
    if (!f) return false;
    char line[kLineRoom];
    bool in_section = false;
    bool found = false;
    // Every header sets or clears in_section, so a section name that appears twice is searched in
    // both places. The first matching key stops the scan.
    while (!found && std::fgets(line, sizeof line, f)) {
        char* s = trim(line);
        if (*s == '[') {
            char* end = std::strchr(s, ']');
            // A header without its ']' takes the rest of the line as the name.
            if (end) *end = '\0';
            in_section = strcasecmp(trim(s + 1), section) == 0;
            continue;
        }
        char* eq = in_section ? std::strchr(s, '=') : nullptr;
        if (!eq) continue;
        *eq = '\0';
        if (strcasecmp(trim(s), key) != 0) continue;
        // Key and value are both trimmed, so "  Width = 640 " yields "640" for the key width.
        value = trim(eq + 1);
        found = true;
    }
    std::fclose(f);
    return found;
}

std::string section_of(const std::string& line) {
    size_t i = line.find_first_not_of(" \t");
    // Non-header lines give "". A header whose name is blank gives "" too, so profile_set_string
    // treats it as an ordinary line.
    if (i == std::string::npos || line[i] != '[') return {};
    const size_t end = line.find(']', i);
    std::string name = line.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
    name.erase(0, name.find_first_not_of(" \t"));
    return name;
}

bool is_key_line(const std::string& line, const char* key) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) return false;
    std::string name = line.substr(0, eq);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
    name.erase(0, name.find_first_not_of(" \t"));
    return strcasecmp(name.c_str(), key) == 0;
}

// Reads byte by byte so lines of any length survive. A CR before each LF is dropped, and a last
// line without an LF is kept. A missing file yields no lines, and profile_set_string then writes a
// new file.
std::vector<std::string> read_lines(const std::string& path) {
    std::vector<std::string> lines;
    std::FILE* f = std::fopen(path.c_str(), "re");
    if (!f) return lines;
    std::string line;
    for (int c; (c = std::fgetc(f)) != EOF;) {
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(std::move(line));
            line.clear();
        } else {
            line += static_cast<char>(c);
        }
    }
    if (!line.empty()) lines.push_back(std::move(line));
    std::fclose(f);
    return lines;
}

// Creates the folders above path (one level is enough for the default
// places, but $FRAMEWRIGHT_CONFIG may point anywhere).
void make_parent_folders(const std::string& path) {
    // Starting at 1 skips the root's slash. mkdir failures, such as folders that already exist,
    // are ignored; a real problem shows up when the file is opened.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0700);
}

bool write_whole(const std::string& path, const std::string& text) {
    make_parent_folders(path);
    const std::string tmp = path + ".tmp";
    // The text goes to a sibling .tmp file, which is synced and then renamed over path, so the old
    // file is replaced in one step.
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    const bool ok = done == text.size() && ::fsync(fd) == 0;
    // errno is saved before close, which may change it. When writing succeeded, the failure is the
    // rename's, so its errno is reported instead.
    const int saved = errno;
    ::close(fd);
    if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
        const int reason = ok ? errno : saved;
        ::unlink(tmp.c_str());
        errno = reason;
        return false;
    }
    return true;
}

}  // namespace

int32_t profile_get_int(const char* section, const char* key, int32_t fallback) {
    std::string value;
    if (!find_value(section, key, value)) return fallback;
    char* stop = nullptr;
    errno = 0;
    // errno is cleared first so that ERANGE from strtol can be detected. The bounds check refuses
    // values that fit a long but not an int32_t. Trailing text is allowed, so "12px" gives 12.
    const long v = std::strtol(value.c_str(), &stop, 10);
    if (stop != value.c_str() && errno == 0 && v >= INT32_MIN && v <= INT32_MAX)
        return static_cast<int32_t>(v);
    return fallback;
}

std::string profile_get_string(const char* section, const char* key, const std::string& fallback,
                               size_t max_bytes) {
    std::string value;
    if (!find_value(section, key, value)) return fallback;
    if (value.size() > max_bytes) value.resize(max_bytes);
    return value;
}

bool profile_set_string(const char* section, const char* key, const std::string& value) {
    if (value.find_first_of("\r\n") != std::string::npos) {
        errno = EINVAL;
        return false;
    }
    const std::string path = profile_path();
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    std::vector<std::string> lines = read_lines(path);
    const std::string entry = std::string(key) + "=" + value;
    bool in_section = false;
    size_t section_end = std::string::npos;  // where a missing key goes
    bool done = false;
    // Only the first section with the name is edited, because the next header after it ends the
    // loop. section_end follows the last non-blank line of that section, so a new key lands before
    // any trailing blank lines.
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string name = section_of(lines[i]);
        if (!name.empty()) {
            if (in_section) break;
            in_section = strcasecmp(name.c_str(), section) == 0;
            if (in_section) section_end = i + 1;
            continue;
        }
        if (!in_section) continue;
        if (is_key_line(lines[i], key)) {
            lines[i] = entry;
            done = true;
            break;
        }
        if (lines[i].find_first_not_of(" \t") != std::string::npos) section_end = i + 1;
    }
    // With the lines "[A]", "x=1", "", "[B]", setting y in A inserts "y=..." at index 2, before
    // the blank line. A section that is absent is appended at the end together with its header.
    if (!done && section_end != std::string::npos) {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(section_end), entry);
    } else if (!done) {
        lines.push_back("[" + std::string(section) + "]");
        lines.push_back(entry);
    }
    std::string text;
    // Every line is rewritten ending in a plain '\n', so CRLF line endings become LF.
    for (const std::string& line : lines) text += line + "\n";
    return write_whole(path, text);
}

}  // namespace fw
