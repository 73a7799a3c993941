/*
 * Reads one integer from an INI file whose path comes from environment variables, scanning the
 * file from the start on every call with nothing cached. profile_path picks the file, and trimmed
 * strips spaces, tabs and carriage returns from each line. profile_int tracks whether the current
 * line lies inside the wanted section and returns the value of the first matching key it meets.
 */
#include "profile_value.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <strings.h>

namespace fw::output {

namespace {

// $FRAMEWRIGHT_CONFIG, else $XDG_CONFIG_HOME/framewright/framewright.ini, else
// ~/.config/framewright/framewright.ini.
std::string profile_path() {
    if (const char* p = std::getenv("FRAMEWRIGHT_CONFIG"); p && *p) return p;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) return std::string(x) + "/framewright/framewright.ini";
    if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.config/framewright/framewright.ini";
    // With none of the three variables set to a non-empty value, the empty path makes profile_int
    // return its fallback without opening anything.
    return {};
}

std::string trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return {};
    // Example: "  a=1\r" starts at index 2 and ends at the last non-blank character, giving "a=1".
    return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

}  // namespace

int32_t profile_int(const char* section, const char* key, int32_t fallback) {
    const std::string path = profile_path();
    if (path.empty()) return fallback;
    // A file that cannot be opened yields no lines, so the loop ends at once and the fallback is
    // returned.
    std::ifstream in(path);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        line = trimmed(line);
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            // Section and key names compare without case, as in the profile API.
            inside = line.back() == ']' && strcasecmp(line.substr(1, line.size() - 2).c_str(), section) == 0;
            continue;
        }
        const size_t eq = line.find('=');
        if (!inside || eq == std::string::npos || strcasecmp(trimmed(line.substr(0, eq)).c_str(), key) != 0) continue;
        const std::string value = trimmed(line.substr(eq + 1));
        char* end = nullptr;
        const long v = std::strtol(value.c_str(), &end, 10);
        // strtol reads a leading decimal number and ignores any text after it, so "12px" gives 12;
        // the fallback is used only when no digit is read. The first matching key ends the search
        // even when its value is not a number.
        return end != value.c_str() ? static_cast<int32_t>(v) : fallback;
    }
    return fallback;
}

}  // namespace fw::output
