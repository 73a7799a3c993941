#include "tests/support/test_env.h"

#include <unistd.h>
#include <cstdlib>
#include <random>
#include <stdexcept>

namespace fwtest {

ScratchDir::ScratchDir() : ScratchDir(std::filesystem::temp_directory_path()) {}

ScratchDir::ScratchDir(const std::filesystem::path& base) {
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / ("fwtest-" + std::to_string(rd()));
        std::error_code ec;
        if (std::filesystem::create_directory(candidate, ec)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a scratch directory");
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    // Make everything writable again first: tests may leave read-only folders behind.
    // Symlinks are skipped: changing permissions through one would change its
    // target, which may lie outside the folder (tests link to /dev/null).
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_symlink(ec)) continue;
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path memory_temp_folder() {
    const std::filesystem::path shm = "/dev/shm";
    return access(shm.c_str(), W_OK | X_OK) == 0 ? shm : std::filesystem::temp_directory_path();
}

std::string data_path(const std::string& name) { return std::string(FW_TEST_DATA_DIR) + "/" + name; }

std::string bin_dir() {
    const char* dir = std::getenv("FW_BIN_DIR");
    return dir ? dir : std::string(FW_BINARY_DIR) + "/bin";
}

}  // namespace fwtest
