// Fuzzes the WAVE chunk walk of the tools: whatever the bytes, the walk ends
// without reading outside them, and an accepted format describes sound that
// lies inside them in whole sample frames.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tools/common/wav_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto read = [&](uint64_t at, void* dst, size_t n) -> size_t {
        if (at > size) std::abort();
        const size_t got = n < size - at ? n : static_cast<size_t>(size - at);
        std::memcpy(dst, data + at, got);
        return got;
    };
    fw::tools::WavFormat f;
    if (fw::tools::WavParse(read, size, f) == fw::tools::WavStatus::kOk) {
        if (f.data_offset + f.data_bytes > size || f.frame_bytes == 0 || f.data_bytes % f.frame_bytes != 0) {
            std::abort();
        }
    }
    return 0;
}
