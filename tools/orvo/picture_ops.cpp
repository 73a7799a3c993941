// Halving pictures and measuring the change between frames.
#include "picture_ops.h"

#include <algorithm>
#include <cstdlib>

namespace fw::orvo {

// Codes outside 1..5, 0 included, halve nothing: halve_picture then keeps the size, and mean4 of
// one pixel four times gives back that pixel.
Halving halving_for(uint32_t code) {
    switch (code) {
        case 1:
        case 2:
            return {false, true};
        case 3:
            return {true, false};
        case 4:
        case 5:
            return {true, true};
        default:
            return {};
    }
}

namespace {

// Per-byte rounded mean of four pixels.
inline uint32_t mean4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t sum =
            ((a >> shift) & 0xFF) + ((b >> shift) & 0xFF) + ((c >> shift) & 0xFF) + ((d >> shift) & 0xFF);
        // Adding 2 before the shift rounds the quarter to the nearest value, e.g. 1 + 1 + 2 + 2 =
        // 6 gives (6 + 2) >> 2 = 2; a sum is at most 1020, so the result stays within its byte.
        out |= ((sum + 2) >> 2) << shift;
    }
    return out;
}

}  // namespace

void halve_picture(const uint32_t* in, uint32_t width, uint32_t height, Halving halving, bool drop,
                   std::vector<uint32_t>& out, uint32_t& out_width, uint32_t& out_height) {
    const uint32_t sx = halving.width ? 2 : 1, sy = halving.height ? 2 : 1;
    // Sizes round up: a width of 5 halved gives 3, whose last pixel stands alone.
    out_width = (width + sx - 1) / sx;
    out_height = (height + sy - 1) / sy;
    out.resize(size_t{out_width} * out_height);
    for (uint32_t y = 0; y < out_height; ++y) {
        const uint32_t* r0 = in + size_t{y * sy} * width;
        // For an odd height, the last output row has no second input row, so r0 is reused; e.g.
        // height 5, y = 2 wants rows 4 and 5, and 5 is past the end.
        const uint32_t* r1 = y * sy + sy - 1 < height ? in + size_t{y * sy + sy - 1} * width : r0;
        uint32_t* dst = out.data() + size_t{y} * out_width;
        for (uint32_t x = 0; x < out_width; ++x) {
            const uint32_t x0 = x * sx;
            // The same clamp for an odd width; without width halving sx is 1 and x1 equals x0.
            const uint32_t x1 = std::min(x0 + sx - 1, width - 1);
            // Averaging a pixel with itself keeps it: mean4(a, a, b, b) is the
            // mean of a and b.
            dst[x] = drop ? r0[x0] : mean4(r0[x0], r0[x1], r1[x0], r1[x1]);
        }
    }
}

uint32_t changed_percent(const uint8_t* previous, const uint8_t* current, uint32_t width, uint32_t height) {
    uint64_t blocks = 0, changed = 0;
    for (uint32_t by = 0; by < height; by += 8) {
        const uint32_t bh = std::min(8u, height - by);
        for (uint32_t bx = 0; bx < width; bx += 8) {
            const uint32_t bw = std::min(8u, width - bx);
            uint32_t sum = 0;
            for (uint32_t y = by; y < by + bh; ++y) {
                const uint8_t* a = previous + size_t{y} * width + bx;
                const uint8_t* b = current + size_t{y} * width + bx;
                for (uint32_t x = 0; x < bw; ++x) sum += static_cast<uint32_t>(std::abs(a[x] - b[x]));
            }
            ++blocks;
            // Compares the sum, not the mean, against the threshold times the pixel count, so no
            // division is needed: a full 8 x 8 block counts as changed when its sum is above 768.
            changed += sum > kChangedBlockMean * bw * bh;
        }
    }
    // A picture with no width or height has no blocks and gives 0; 3 changed of 7 blocks gives 300
    // / 7 = 42.
    return blocks ? static_cast<uint32_t>(changed * 100 / blocks) : 0;
}

void luma_of(const uint32_t* pixels, size_t count, uint8_t* luma) {
    for (size_t i = 0; i < count; ++i) {
        const uint32_t p = pixels[i];
        const uint32_t r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
        // The weights sum to 879 / 1024, so luma runs from 16 (black) to 234 (white) and always
        // fits a byte.
        luma[i] = static_cast<uint8_t>((263 * r + 516 * g + 100 * b) / 1024 + 16);
    }
}

}  // namespace fw::orvo
