// Internal path helpers shared by the path and prompt functions.
#pragma once

#include <string>

namespace fw {

// Absolute form of the path with "." and ".." resolved by name and repeated
// separators folded; a trailing '/' is kept. False when the path is empty, the
// current directory is unknown or the result would not fit a path buffer.
bool expand_path(const char* path, std::string& out);

// Trimmed, expanded, without a trailing '/' except for the root.
bool normalise_directory(const char* path, std::string& out);

// Whether the path names a directory that can be entered.
bool is_enterable_directory(const std::string& path);

}  // namespace fw
