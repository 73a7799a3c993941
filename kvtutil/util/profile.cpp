// Reading integers from the INI profile.
#include "kvtutil/util/profile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace fw {
namespace {

// Lines longer than this are skipped; a profile has short lines.
constexpr size_t kLineRoom = 1024;

char* trim(char* s) {
    while (*s == ' ' || *s == '\t') ++s;
    size_t n = std::strlen(s);
    while (n && (s[n - 1] == ' ' || s[n - 1] == '\t' || s[n - 1] == '\r' || s[n - 1] == '\n')) s[--n] = '\0';
    return s;
}

}  // namespace

std::string profile_path() {
    if (const char* p = std::getenv("FRAMEWRIGHT_CONFIG"); p && *p) return p;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) return std::string(x) + "/framewright/framewright.ini";
    if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.config/framewright/framewright.ini";
    return {};
}

int32_t profile_get_int(const char* section, const char* key, int32_t fallback) {
    const std::string path = profile_path();
    if (path.empty()) return fallback;
    std::FILE* f = std::fopen(path.c_str(), "re");
    if (!f) return fallback;
    char line[kLineRoom];
    bool in_section = false;
    int32_t result = fallback;
    while (std::fgets(line, sizeof line, f)) {
        char* s = trim(line);
        if (*s == '[') {
            char* end = std::strchr(s, ']');
            if (end) *end = '\0';
            in_section = strcasecmp(trim(s + 1), section) == 0;
            continue;
        }
        char* eq = in_section ? std::strchr(s, '=') : nullptr;
        if (!eq) continue;
        *eq = '\0';
        if (strcasecmp(trim(s), key) != 0) continue;
        const char* value = trim(eq + 1);
        char* stop = nullptr;
        errno = 0;
        const long v = std::strtol(value, &stop, 10);
        if (stop != value && errno == 0 && v >= INT32_MIN && v <= INT32_MAX) result = static_cast<int32_t>(v);
        break;
    }
    std::fclose(f);
    return result;
}

}  // namespace fw
