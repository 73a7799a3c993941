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
    // Under `base` instead of the system temp folder.
    explicit ScratchDir(const std::filesystem::path& base);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// A folder held in memory (/dev/shm) when there is one, else the system temp
// folder: for tests that write many small files, each synced to disk.
std::filesystem::path memory_temp_folder();

// Path of a checked-in fixture under tests/data.
std::string data_path(const std::string& name);

// Directory holding the built command-line programs.
std::string bin_dir();

}  // namespace fwtest
