// Shared helpers of the KVTFile tests: owning handles and whole-file access.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kvt_file.h"

namespace fwtest {

struct FileCloser {
    void operator()(KVTFile* f) const { KVTFileClose(f); }
};
using FilePtr = std::unique_ptr<KVTFile, FileCloser>;

inline std::vector<uint8_t> slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void spit(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void spit(const std::string& path, const std::string& text) {
    spit(path, std::vector<uint8_t>(text.begin(), text.end()));
}

inline std::vector<uint8_t> random_bytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(rng());
    return v;
}

// Buffer sizes that put buffer edges everywhere: unbuffered, tiny buffers that
// split every field, and the sizes the suite uses.
inline const std::vector<int32_t>& buffer_sizes() {
    static const std::vector<int32_t> sizes = {0, 1, 2, 3, 5, 7, 16, -61, 1024, 4096};
    return sizes;
}

}  // namespace fwtest
