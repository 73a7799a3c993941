// Trace lines of the Zembra reader, on standard error when the profile's
// "Zembra" section has "Debug" = 1 (low 8 bits). The profile is read once per
// process, at the first open.
#include <cstdio>

#include "kvtutil/util/profile.h"
#include "kvtutil/zembra/zembra_record.h"

namespace fw::zembra {

bool trace_enabled() {
    static const bool enabled = (profile_get_int("Zembra", "Debug", 0) & 0xFF) == 1;
    return enabled;
}

void trace_line(const char* text, const char* value) {
    std::fprintf(stderr, "%s%s\r\n", text, value);
    std::fflush(stderr);
}

void trace_text(const char* text) {
    std::fputs(text, stderr);
    std::fflush(stderr);
}

void trace_number(const char* text, uint64_t value) {
    std::fprintf(stderr, "%s%llu\r\n", text, static_cast<unsigned long long>(value));
    std::fflush(stderr);
}

}  // namespace fw::zembra
