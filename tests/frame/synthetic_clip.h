// A deterministic synthetic clip for encoder tests and benchmarks: a slowly
// drifting gradient, a panning fine texture, shapes that move at different
// speeds, light per-frame noise and a scene cut half way.
#pragma once

#include <cstdint>
#include <vector>

namespace fwtest {

inline uint32_t clip_hash(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

// Frame `f` of a clip of `frames` frames, 32-bit pixels (0xAARRGGBB), rows
// `width` pixels apart. The alpha channel holds a soft moving disc.
inline std::vector<uint32_t> synthetic_frame(uint32_t width, uint32_t height, uint32_t f, uint32_t frames) {
    std::vector<uint32_t> px(size_t{width} * height);
    const bool second_scene = f >= frames / 2;
    const int pan = static_cast<int>(f) * 2;
    struct Shape {
        int x0, y0, dx, dy, size;
        uint32_t r, g, b;
    };
    const Shape shapes[] = {
        {10, 20, 3, 1, 40, 220, 40, 40},
        {200, 60, -2, 2, 30, 40, 200, 60},
        {120, 150, 1, -3, 50, 50, 60, 220},
        {60, 100, 4, 0, 24, 240, 230, 30},
    };
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t tx = static_cast<uint32_t>(static_cast<int>(x) + pan);
            uint32_t r, g, b;
            if (!second_scene) {
                r = (x * 255 / width + f) & 255;
                g = (y * 255 / height) & 255;
                b = ((x + y) / 3 + 40) & 255;
            } else {
                r = 30 + (y * 120 / height);
                g = 180 - (x * 100 / width);
                b = 90 + ((x ^ y) & 31);
            }
            // Fine texture that moves with the pan.
            const int texture = static_cast<int>(clip_hash(tx / 2 + 977 * (y / 2)) % 25) - 12;
            // Light noise, new every frame.
            const int noise = static_cast<int>(clip_hash(x + 7919 * y + 104729 * f) % 7) - 3;
            auto add = [&](uint32_t c) {
                const int v = static_cast<int>(c) + texture + noise;
                return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v);
            };
            r = add(r);
            g = add(g);
            b = add(b);
            for (const Shape& s : shapes) {
                const int sx =
                    static_cast<int>((s.x0 + s.dx * static_cast<int>(f)) % static_cast<int>(width + 40)) - 20;
                const int sy =
                    static_cast<int>((s.y0 + s.dy * static_cast<int>(f) + 4 * height) % (height + 40)) - 20;
                const int ix = static_cast<int>(x) - sx, iy = static_cast<int>(y) - sy;
                if (ix >= 0 && iy >= 0 && ix < s.size && iy < s.size) {
                    r = s.r;
                    g = s.g;
                    b = s.b;
                }
            }
            const int cx = static_cast<int>(width / 2) + static_cast<int>(f % 40) - 20;
            const int dx = static_cast<int>(x) - cx, dy = static_cast<int>(y) - static_cast<int>(height / 2);
            const uint32_t d2 = static_cast<uint32_t>(dx * dx + dy * dy);
            const uint32_t a = d2 < 900 ? 255 : d2 < 3600 ? 128 : 0;
            px[size_t{y} * width + x] = a << 24 | r << 16 | g << 8 | b;
        }
    }
    return px;
}

}  // namespace fwtest
