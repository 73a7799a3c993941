// A small RLA writer for the reader's tests: the 740-byte header, the
// scanline table and run-length coded channels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fwtest {

struct RlaImage {
    uint32_t width = 4, height = 3;
    bool bottom_below_top = true;  // the usual active window: bottom 0, top height - 1
    uint16_t revision = 0xFFFE;
    std::string program = "test";
    bool matte = false;
    std::vector<uint8_t> rgba;  // R, G, B, A per pixel, top row first
    // Extra byte channels written after the colours (and matte), each width x
    // height bytes, top row first.
    std::vector<std::vector<uint8_t>> extra;
};

std::vector<uint8_t> rla_bytes(const RlaImage& image);
void write_rla(const std::string& path, const RlaImage& image);

// The four byte channels of one big-endian 32-bit word per pixel.
std::vector<std::vector<uint8_t>> rla_word_channels(const std::vector<uint32_t>& words);
std::vector<std::vector<uint8_t>> rla_float_channels(const std::vector<float>& values);

}  // namespace fwtest
