// Fuzzes raw frame files ("RAWB") through a frame source: whatever the bytes,
// the open either fails or gives a source whose frames can all be fetched
// (at most 64 of them here) without reading or writing out of bounds.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kvt_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string name = "/tmp/fuzz_raw_" + std::to_string(::getpid()) + ".raw";
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    FrameSource* fs = GFileOpen(name.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 256, 0, 0, 0, nullptr,
                                nullptr, nullptr);
    if (fs) {
        if (fs->output_frame_count == 0) std::abort();
        const uint32_t frames = fs->output_frame_count < 64 ? fs->output_frame_count : 64;
        for (uint32_t k = 0; k < frames; ++k) {
            if (!GFileGet(fs, 0, 0, 0, 100, 1.0f, 0)) std::abort();
        }
        GFileClose(fs);
    }
    return 0;
}
