// Pixel conversion into padded Y, Cr, Cb and alpha planes: the integer
// formulas on chosen pixels, the pairing of odd last columns and rows, and the
// padding of every plane.
#include <gtest/gtest.h>

#include <vector>

#include "orvomake/core/session_setup.h"
#include "orvomake/session/pixel_convert.h"

namespace {

struct Planes {
    fw::PlaneSizes size;
    std::vector<uint8_t> y, cr, cb, a;
    fw::PlaneTargets targets() {
        fw::PlaneTargets t;
        t.y = y.data();
        t.cr = cr.data();
        t.cb = cb.data();
        t.alpha = a.data();
        t.luma_width = size.luma_width;
        t.luma_height = size.luma_height;
        t.chroma_width = size.chroma_width;
        t.chroma_height = size.chroma_height;
        return t;
    }
};

Planes convert(const std::vector<uint32_t>& argb, uint32_t w, uint32_t h, int32_t pitch_pixels) {
    Planes p;
    EXPECT_TRUE(fw::ComputePlaneSizes(w, h, p.size));
    p.y.assign(size_t{p.size.luma_width} * p.size.luma_height, 0xEE);
    p.a = p.y;
    p.cr.assign(size_t{p.size.chroma_width} * p.size.chroma_height, 0xEE);
    p.cb = p.cr;
    fw::ConvertFrame(reinterpret_cast<const uint8_t*>(argb.data()), pitch_pixels * 4, w, h, p.targets());
    return p;
}

uint32_t argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

// Single pixels (a 1 x 1 picture: the pixel pairs with itself both ways).
TEST(PixelConvert, FormulasOnSinglePixels) {
    struct Case {
        uint32_t a, r, g, b;
        uint8_t y, cr, cb;
    };
    const Case cases[] = {
        {255, 255, 255, 255, 234, 128, 128},  // white: 218 + 16, not 235
        {0, 0, 0, 0, 16, 128, 128},
        {7, 255, 0, 0, 81, 240, 91},     // Cr = 450*1020/4096 = 112; Cb = -152*1020/4096 = -37 (not -38)
        {9, 0, 255, 0, 144, 35, 54},     // Cr = -377*1020/4096 = -93 (truncated toward zero)
        {200, 0, 0, 255, 40, 110, 240},  // Cr = -73*1020/4096 = -18; Cb = 112
        {1, 1, 2, 3, 17, 128, 128},      // tiny sums truncate to 0 both ways
        {128, 10, 200, 30, 122, 57, 82},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r << "," << c.g << "," << c.b);
        const Planes p = convert({argb(c.a, c.r, c.g, c.b)}, 1, 1, 1);
        // The whole 8 x 8 of every plane holds the one converted sample.
        for (uint8_t v : p.y) ASSERT_EQ(v, c.y);
        for (uint8_t v : p.cr) ASSERT_EQ(v, c.cr);
        for (uint8_t v : p.cb) ASSERT_EQ(v, c.cb);
        for (uint8_t v : p.a) ASSERT_EQ(v, c.a);
        EXPECT_EQ(p.y.size(), 64u);
        EXPECT_EQ(p.cr.size(), 64u);
    }
}

TEST(PixelConvert, ReferenceFormulasMatchWrittenOut) {
    // Cr and Cb from the sums of four pixels; the division truncates toward 0.
    EXPECT_EQ(fw::CrOf(4 * 255, 4 * 255, 4 * 255), 128);
    EXPECT_EQ(fw::CrOf(1, 0, 0), 128);       // 450 / 4096 = 0
    EXPECT_EQ(fw::CrOf(0, 11, 0), 128 - 1);  // -4147 / 4096 = -1
    EXPECT_EQ(fw::CrOf(0, 10, 0), 128);      // -3770 / 4096 = 0, not -1
    EXPECT_EQ(fw::CbOf(0, 10, 0), 128);
    EXPECT_EQ(fw::CbOf(0, 0, 10), 129);
    EXPECT_EQ(fw::LumaOf(255, 255, 255), 234);
}

// A 3 x 3 picture: the last column and the last row pair with themselves.
TEST(PixelConvert, OddSizesPairTheLastColumnAndRowWithThemselves) {
    std::vector<uint32_t> px(4 * 3, 0xDEADBEEFu);  // pitch 4 pixels; the 4th is never read
    const uint32_t values[3][3][3] = {
        {{200, 10, 10}, {10, 200, 10}, {10, 10, 200}},
        {{50, 60, 70}, {80, 90, 100}, {255, 0, 255}},
        {{0, 0, 0}, {255, 255, 0}, {30, 40, 50}},
    };
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            px[y * 4 + x] = argb(y * 3 + x, values[y][x][0], values[y][x][1], values[y][x][2]);
    const Planes p = convert(px, 3, 3, 4);
    auto sums = [&](int x0, int x1, int y0, int y1, int c) {
        return int(values[y0][x0][c] + values[y0][x1][c] + values[y1][x0][c] + values[y1][x1][c]);
    };
    struct Block {
        int cx, cy, x0, x1, y0, y1;
    };
    const Block blocks[] = {{0, 0, 0, 1, 0, 1}, {1, 0, 2, 2, 0, 1}, {0, 1, 0, 1, 2, 2}, {1, 1, 2, 2, 2, 2}};
    for (const Block& b : blocks) {
        const int rs = sums(b.x0, b.x1, b.y0, b.y1, 0), gs = sums(b.x0, b.x1, b.y0, b.y1, 1),
                  bs = sums(b.x0, b.x1, b.y0, b.y1, 2);
        EXPECT_EQ(p.cr[b.cy * 8 + b.cx], uint8_t((450 * rs - 377 * gs - 73 * bs) / 4096 + 128))
            << b.cx << b.cy;
        EXPECT_EQ(p.cb[b.cy * 8 + b.cx], uint8_t((450 * bs - 298 * gs - 152 * rs) / 4096 + 128))
            << b.cx << b.cy;
    }
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const int sx = x < 3 ? x : 2, sy = y < 3 ? y : 2;  // padding repeats the last real sample
            const auto& v = values[sy][sx];
            EXPECT_EQ(p.y[y * 8 + x], uint8_t((263 * v[0] + 516 * v[1] + 100 * v[2]) / 1024 + 16))
                << x << "," << y;
            EXPECT_EQ(p.a[y * 8 + x], sy * 3 + sx) << x << "," << y;
            const int cx = x < 2 ? x : 1, cy = y < 2 ? y : 1;
            EXPECT_EQ(p.cr[y * 8 + x], p.cr[cy * 8 + cx]) << x << "," << y;
            EXPECT_EQ(p.cb[y * 8 + x], p.cb[cy * 8 + cx]) << x << "," << y;
        }
    }
}

// A bottom-up source (negative pitch) reads its rows from the last one up.
TEST(PixelConvert, NegativePitchAndPaddingOfWiderPlanes) {
    const uint32_t w = 10, h = 2;
    std::vector<uint32_t> px(w * h);
    for (uint32_t x = 0; x < w; ++x) {
        px[x] = argb(0, 0, 0, 0);                  // stored first: the bottom row
        px[w + x] = argb(x, 8 * x, 8 * x, 8 * x);  // stored second: the top row
    }
    fw::PlaneSizes size;
    ASSERT_TRUE(fw::ComputePlaneSizes(w, h, size));
    std::vector<uint8_t> y(size.luma_width * size.luma_height), cr(size.chroma_width * size.chroma_height),
        cb = cr;
    fw::PlaneTargets t;
    t.y = y.data();
    t.cr = cr.data();
    t.cb = cb.data();
    t.luma_width = size.luma_width;
    t.luma_height = size.luma_height;
    t.chroma_width = size.chroma_width;
    t.chroma_height = size.chroma_height;
    fw::ConvertFrame(reinterpret_cast<const uint8_t*>(px.data() + w), -int32_t(w * 4), w, h, t);
    for (uint32_t x = 0; x < 16; ++x) {
        const uint32_t sx = x < w ? x : w - 1;
        EXPECT_EQ(y[x], fw::LumaOf(8 * sx, 8 * sx, 8 * sx)) << x;
        EXPECT_EQ(y[16 + x], 16) << x;
        for (uint32_t row = 2; row < 8; ++row) EXPECT_EQ(y[row * 16 + x], 16) << x;
    }
}

}  // namespace
