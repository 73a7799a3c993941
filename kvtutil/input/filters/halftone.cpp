// Halftoning for palette output: pixels in areas of moderate detail are cut
// to 16 levels per channel with an 8 x 8 ordered dither; flat, dark and very
// busy areas are left alone.
#include <algorithm>

#include "picture_steps.h"

namespace fw::input::filters {

namespace {

constexpr uint8_t kDither[64] = {0, 11, 3, 14, 1, 12, 3, 15, 8,  4, 11, 7, 8,  5, 11, 7,
                                 2, 13, 1, 12, 2, 14, 2, 13, 9,  6, 8,  5, 10, 6, 9,  5,
                                 0, 12, 3, 15, 0, 12, 3, 14, 8,  4, 11, 7, 8,  4, 11, 7,
                                 2, 14, 1, 13, 2, 14, 1, 13, 10, 6, 9,  5, 10, 6, 9,  5};

uint32_t at(const uint8_t* pixels, ptrdiff_t pitch, uint32_t x, uint32_t y) {
    const uint8_t* p = pixels + static_cast<ptrdiff_t>(y) * pitch + size_t{x} * 4;
    return p[0] | (p[1] << 8) | (uint32_t{p[2]} << 16);
}

// Whether the 3 x 3 neighbourhood of (x, y) has the moderate detail that is
// dithered: some channel reaches 32 and the summed channel ranges lie in 5..15.
bool detailed(const uint8_t* pixels, ptrdiff_t pitch, uint32_t x, uint32_t y) {
    uint32_t lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
    for (uint32_t yy = y - 1; yy <= y + 1; ++yy)
        for (uint32_t xx = x - 1; xx <= x + 1; ++xx) {
            const uint32_t p = at(pixels, pitch, xx, yy);
            for (int c = 0; c < 3; ++c) {
                const uint32_t v = (p >> (8 * c)) & 0xFF;
                lo[c] = std::min(lo[c], v), hi[c] = std::max(hi[c], v);
            }
        }
    if (hi[0] < 32 && hi[1] < 32 && hi[2] < 32) return false;
    const uint32_t range = (hi[0] - lo[0]) + (hi[1] - lo[1]) + (hi[2] - lo[2]);
    return range > 4 && range < 16;
}

uint8_t dithered(uint32_t c, uint32_t m) {
    return static_cast<uint8_t>(std::min<uint32_t>(16 * (c >> 4) + (m < (c & 15) ? 16 : 0), 255));
}

}  // namespace

void halftone(const uint8_t* pixels, ptrdiff_t pitch, uint32_t width, uint32_t height, uint8_t* out) {
    uint32_t phase = 56;
    for (uint32_t y = 0; y < height; ++y) {
        if (phase % 8 == 0) phase += 8;
        --phase;
        uint8_t* o = out + size_t{y} * width * 3;
        for (uint32_t x = 0; x < width; ++x, o += 3) {
            if (phase < 8) phase += 64;
            phase -= 8;
            const uint32_t p = at(pixels, pitch, x, y);
            const bool inner = y > 0 && y + 1 < height && x > 0 && x + 1 < width;
            if (inner && detailed(pixels, pitch, x, y)) {
                for (int c = 0; c < 3; ++c) o[c] = dithered((p >> (8 * c)) & 0xFF, kDither[phase]);
            } else {
                for (int c = 0; c < 3; ++c) o[c] = static_cast<uint8_t>(p >> (8 * c));
            }
        }
    }
}

}  // namespace fw::input::filters
