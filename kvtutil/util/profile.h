// The user's profile: an INI file ($FRAMEWRIGHT_CONFIG, else
// $XDG_CONFIG_HOME/framewright/framewright.ini, else
// ~/.config/framewright/framewright.ini) with "[Section]" headers and
// "Key=Value" lines. Section and key names compare without case.
#pragma once

#include <cstdint>
#include <string>

namespace fw {

// Path of the profile file ("" when no home directory is known).
std::string profile_path();

// The integer value of key in section: the leading decimal number of the
// value (with an optional sign), or fallback when the file, section or key is
// missing or the value does not start with a number.
int32_t profile_get_int(const char* section, const char* key, int32_t fallback);

}  // namespace fw
