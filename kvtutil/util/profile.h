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

// The text value of key in section (blanks around it removed), or fallback
// when the file, section or key is missing. At most max_bytes bytes are kept.
std::string profile_get_string(const char* section, const char* key, const std::string& fallback,
                               size_t max_bytes = 1023);

// Sets key in section to value, adding the section or key when missing and
// keeping every other line. The file (and its folder) is created when
// missing and replaced whole through a temporary file, so a crash never
// leaves half a profile. Values holding a line break are refused. false with
// errno set when the file can't be written.
bool profile_set_string(const char* section, const char* key, const std::string& value);

}  // namespace fw
