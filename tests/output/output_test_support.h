// Pictures and callbacks shared by the output writer tests.
#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "kvt_output.h"
#include "tests/support/tool_run.h"

namespace fwtest {

// The messages a writer sent, in order.
struct Messages {
    // Shared by every test that uses it and never cleared here, so a test clears it before the
    // writer call it checks.
    static inline std::vector<std::pair<std::string, uint32_t>> seen;
    // Matches the writer's message callback: a null text is kept as an empty string, and the
    // answer is always 0.
    static uint8_t record(const char* text, uint32_t kind) {
        seen.emplace_back(text ? text : "", kind);
        return 0;
    }
};

// A true-colour frame (0x00RRGGBB) that differs in every pixel and per frame.
inline std::vector<uint32_t> colour_frame(uint32_t width, uint32_t height, uint32_t pitch, uint32_t frame) {
    // Example: x=1, y=2, frame 0 gives R=19, G=74, B=14, i.e. 0x00134A0E; adding 5, 1 and 11 per
    // frame makes each frame differ.
    std::vector<uint32_t> px(size_t{pitch} * height, 0xDEADBEEF);  // padding must not show
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            px[size_t{y} * pitch + x] = ((x * 19 + frame * 5) & 255) << 16 | ((y * 37 + frame) & 255) << 8 |
                                        ((x * y * 7 + frame * 11) & 255);
    return px;
}

// An 8-bit index picture: the byte is (x + 13y + frame) mod 256, e.g. x=2, y=1, frame 3 gives 18,
// and padding bytes are 0xEE.
inline std::vector<uint8_t> index_frame(uint32_t width, uint32_t height, uint32_t pitch, uint32_t frame) {
    std::vector<uint8_t> px(size_t{pitch} * height, 0xEE);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            px[size_t{y} * pitch + x] = static_cast<uint8_t>(x + y * 13 + frame);
    return px;
}

// 256 RGB triples; entry 1 with seed 0 is (1, 254, 3). The seed shifts red and blue, so a
// different seed gives a different palette.
inline std::array<uint8_t, 768> test_palette(uint32_t seed = 0) {
    std::array<uint8_t, 768> p{};
    for (uint32_t i = 0; i < 256; ++i) {
        p[i * 3] = static_cast<uint8_t>(i + seed);
        p[i * 3 + 1] = static_cast<uint8_t>(255 - i);
        p[i * 3 + 2] = static_cast<uint8_t>(i * 3 + seed);
    }
    return p;
}

// R, G, B bytes of a frame as it should look, top row first.
inline std::vector<uint8_t> rgb_of(const std::vector<uint32_t>& px, uint32_t width, uint32_t height,
                                   uint32_t pitch) {
    std::vector<uint8_t> out;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // Only the first width entries of each pitch-long row are read, so the padding never
            // enters the expected bytes.
            const uint32_t v = px[size_t{y} * pitch + x];
            out.insert(out.end(), {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
        }
    return out;
}
inline std::vector<uint8_t> rgb_of(const std::vector<uint8_t>& px, const std::array<uint8_t, 768>& pal,
                                   uint32_t width, uint32_t height, uint32_t pitch) {
    std::vector<uint8_t> out;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t i = px[size_t{y} * pitch + x];
            // An index is at most 255, so i*3+2 stays inside the 768-byte palette.
            out.insert(out.end(), {pal[i * 3], pal[i * 3 + 1], pal[i * 3 + 2]});
        }
    return out;
}

inline void write_ppm(const std::string& name, const std::vector<uint8_t>& rgb, uint32_t width,
                      uint32_t height) {
    std::ofstream f(name, std::ios::binary);
    // A binary P6 header; rgb must hold width*height*3 bytes, top row first.
    f << "P6\n" << width << " " << height << "\n255\n";
    f.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
}

inline std::vector<uint8_t> read_all(const std::string& name) {
    std::ifstream f(name, std::ios::binary);
    // Gives an empty vector when the file can't be opened.
    return {std::istreambuf_iterator<char>(f), {}};
}

// Debian's own Python, where python3-pil installs PIL.
inline const char* kPython = "/usr/bin/python3";

}  // namespace fwtest
