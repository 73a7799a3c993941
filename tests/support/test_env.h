// Helpers shared by the unit tests: scratch directories and fixture paths.
#pragma once

#include <filesystem>
#include <string>

namespace fwtest {

// A fresh directory under the system temp folder, removed with everything in it
// when the object goes away.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Path of a checked-in fixture under tests/data.
std::string data_path(const std::string& name);

// Directory holding the built command-line programs.
std::string bin_dir();

}  // namespace fwtest
