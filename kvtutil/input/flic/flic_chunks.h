// Drawing the chunks of one flic frame into an 8-bit picture.
#pragma once

#include <cstdint>
#include <span>

namespace fw::flic {

// The picture a frame draws into: width x height pixels, rows pitch apart.
struct Canvas {
    uint8_t* pixels;
    uint32_t pitch, width, height;
};

inline constexpr uint16_t kColour256 = 4, kDeltaFlc = 7, kColour64 = 11, kDeltaFli = 12, kBlack = 13,
                          kByteRun = 15, kCopy = 16;

// Draws the first `chunks` chunks of a frame body (the bytes after the frame's
// 16-byte header). Nothing is read beyond the body or written outside the
// canvas. True when a colour chunk changed the palette (R, G, B, 256 entries).
bool draw_frame(std::span<const uint8_t> body, uint32_t chunks, const Canvas& canvas,
                std::span<uint8_t, 768> palette);

}  // namespace fw::flic
