// A small MP4 writer for the reader's tests: one H.264 video track made from
// x264's Annex B access units (parameter sets into avcC, the rest as
// length-prefixed samples), one chunk per sample, mdat before moov.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fwtest {

struct Mp4Video {
    uint32_t width = 0, height = 0;
    uint32_t timescale = 25, sample_duration = 1;
    std::vector<std::vector<uint8_t>> units;  // Annex B access units, decode order
    std::vector<bool> key;
};

void write_mp4(const std::string& path, const Mp4Video& video);

}  // namespace fwtest
