// The versions of the outside libraries the suite links. Only names and
// version texts leave this file.
#pragma once

#include <string>
#include <vector>

namespace fw::kvtsi {

struct LibraryVersion {
    const char* name;
    std::string version;  // "(built with) x.y.z" when the library has no run-time query
};

std::vector<LibraryVersion> library_versions();

}  // namespace fw::kvtsi
