// One input for the container-reader fuzz targets: the bytes become a file
// with the reader's extension, opened as a frame source; every frame is
// fetched (up to a bound), then the source is rewound and fetched again from a
// later start, so that both sequential reading and positioning run. Shared by
// the fuzz targets and the corpus replay test.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kvt_input.h"

namespace reader_fuzz {

inline FrameSource* open_at(const std::string& name, uint32_t start) {
    return GFileOpen(name.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, start, 0, 0, 0, 256, 0, 0, 0, nullptr,
                     nullptr, nullptr);
}

// Frames fetched per pass: at most 64 and at most 16 million pixels.
inline uint64_t frames_to_fetch(const FrameSource& fs) {
    const uint64_t area = uint64_t{fs.output_width} * fs.output_height;
    uint64_t frames = area ? (uint64_t{1} << 24) / area : 1;
    frames = frames < 1 ? 1 : frames > 64 ? 64 : frames;
    return frames > fs.output_frame_count ? fs.output_frame_count : frames;
}

inline void fetch(FrameSource* fs) {
    if (fs->output_frame_count == 0) std::abort();
    for (uint64_t k = frames_to_fetch(*fs); k > 0; --k) {
        if (!GFileGet(fs, 0, 0, 0, 100, 1.0f, 0)) std::abort();
    }
}

inline int fuzz_one(const char* extension, const uint8_t* data, size_t size) {
    const std::string name = "/tmp/fuzz_reader_" + std::to_string(::getpid()) + extension;
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    if (FrameSource* fs = open_at(name, 0)) {
        const uint32_t total = fs->total_frames;
        fetch(fs);
        GFileReset(fs);
        fetch(fs);
        GFileClose(fs);
        // From the last frame on: the reader positions itself there directly.
        if (total > 1) {
            if (FrameSource* last = open_at(name, total)) {
                fetch(last);
                GFileClose(last);
            }
        }
    }
    std::remove(name.c_str());
    return 0;
}

}  // namespace reader_fuzz
