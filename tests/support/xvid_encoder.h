// MPEG-4 Visual test clips made with xvidcore's encoder (a Debian library;
// our reader only uses its decoder): each coded frame one sample, in coding
// order.
#pragma once

#include <cstdint>
#include <vector>

namespace fwtest {

struct Mpeg4Clip {
    std::vector<std::vector<uint8_t>> samples;
    std::vector<bool> key;
};

// `i420`: frames of width x height, planes one after the other. Fixed
// quantiser 2, a key frame every 8 frames, up to `bframes` B-frames in a row.
Mpeg4Clip encode_mpeg4(const std::vector<std::vector<uint8_t>>& i420, uint32_t width, uint32_t height,
                       int bframes);

}  // namespace fwtest
