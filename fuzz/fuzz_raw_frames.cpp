// Fuzzes raw frame files ("RAWB") through a frame source: whatever the bytes,
// the open either fails or gives a source whose frames can all be fetched
// (the first ones here, up to 64 frames or 16 million pixels) without
// reading or writing out of bounds.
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
    FrameSource* fs = GFileOpen(name.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 256, 0, 0, 0,
                                nullptr, nullptr, nullptr);
    if (fs) {
        if (fs->output_frame_count == 0) std::abort();
        const uint64_t area = uint64_t{fs->output_width} * fs->output_height;
        uint64_t frames = area ? (uint64_t{1} << 24) / area : 1;
        frames = frames < 1 ? 1 : frames > 64 ? 64 : frames;
        if (frames > fs->output_frame_count) frames = fs->output_frame_count;
        for (uint64_t k = 0; k < frames; ++k) {
            if (!GFileGet(fs, 0, 0, 0, 100, 1.0f, 0)) std::abort();
        }
        GFileClose(fs);
    }
    return 0;
}
