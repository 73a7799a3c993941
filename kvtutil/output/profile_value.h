// Reads one integer from the suite's profile (an INI file).
#pragma once

#include <cstdint>

namespace fw::output {

// The integer `key` of `section`, or `fallback` when the profile, the section
// or the key is missing or the value is not a number.
int32_t profile_int(const char* section, const char* key, int32_t fallback);

}  // namespace fw::output
