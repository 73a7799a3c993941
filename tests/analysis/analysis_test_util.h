// Plane fixtures shared by the block analysis tests.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "orvomake/analysis/analysis_types.h"

namespace fwtest {

// A plane with its own storage; rows `stride` apart (stride may exceed width
// so that kernels are tested on views into wider buffers).
struct TestPlane {
    uint32_t width = 0, height = 0, stride = 0;
    std::vector<uint8_t> data;

    TestPlane(uint32_t w, uint32_t h, uint32_t extra = 0)
        : width(w), height(h), stride(w + extra), data(stride * h) {}
    uint8_t& at(uint32_t x, uint32_t y) { return data[y * stride + x]; }
    uint8_t at(uint32_t x, uint32_t y) const { return data[y * stride + x]; }
    fw::PlaneView view() const { return {data.data(), width, height, static_cast<ptrdiff_t>(stride)}; }
};

// Smooth picture with texture and a few hard edges: gives every block type a
// chance, unlike pure noise.
inline TestPlane textured_plane(uint32_t w, uint32_t h, uint32_t seed) {
    TestPlane p(w, h);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> noise(-6, 6);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            int v = static_cast<int>((x * 3 + y * 2 + seed) % 200);
            if (((x / 8) + (y / 8) + seed) % 5 == 0) v = (x + y) % 2 ? 30 : 220;  // two-value blocks
            if (((x / 8) * 3 + (y / 8) + seed) % 7 == 0) v = 90;                  // flat blocks
            if (((x / 8) + 2 * (y / 8) + seed) % 4 == 1) v += noise(rng);         // noisy blocks
            p.at(x, y) = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
        }
    return p;
}

// Samples drawn from `values` (e.g. the extremes 0, 1, 254, 255, where
// reconstructions wrap most easily).
inline TestPlane drawn_plane(uint32_t w, uint32_t h, uint32_t seed, std::vector<uint8_t> values) {
    TestPlane p(w, h);
    std::mt19937 rng(seed);
    for (auto& v : p.data) v = values[rng() % values.size()];
    return p;
}

// `src` moved by (dx, dy) with a few changed samples, as the next frame's source.
inline TestPlane moved_plane(const TestPlane& src, int dx, int dy, uint32_t seed) {
    TestPlane p(src.width, src.height);
    std::mt19937 rng(seed);
    for (uint32_t y = 0; y < src.height; ++y)
        for (uint32_t x = 0; x < src.width; ++x) {
            int sx = static_cast<int>(x) + dx, sy = static_cast<int>(y) + dy;
            sx = sx < 0 ? 0 : sx >= static_cast<int>(src.width) ? static_cast<int>(src.width) - 1 : sx;
            sy = sy < 0 ? 0 : sy >= static_cast<int>(src.height) ? static_cast<int>(src.height) - 1 : sy;
            p.at(x, y) = src.at(static_cast<uint32_t>(sx), static_cast<uint32_t>(sy));
            if (rng() % 50 == 0) p.at(x, y) = static_cast<uint8_t>(rng());
        }
    return p;
}

inline fw::CostModel test_costs() {
    fw::CostModel c;
    c.block_type = 700;
    c.sub_block_type = 500;
    c.color = 1500;
    c.pattern8 = 12000;
    c.motion_vector = 1800;
    c.intra_dc = 2000;
    c.inter_dc = 1500;
    c.run = 600;
    return c;
}

}  // namespace fwtest
