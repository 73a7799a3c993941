// Why an input cannot be read, in the system's words, for messages that would
// otherwise only say that opening failed.
#pragma once

#include <string>

namespace fw::tools {

// "No such file or directory" and the like when `name` cannot be opened for
// reading, "not a regular file" for a folder or device; empty when it opens
// as a regular file (the caller's own reason then stands).
std::string open_failure_reason(const std::string& name);

}  // namespace fw::tools
