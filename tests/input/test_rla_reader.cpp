// The RLA reader: the picture and matte, the
// auxiliary panels, both row orders, the float mapping, damaged files.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "input_test_support.h"
#include "kvtutil/input/rla/rla_reader.h"
#include "tests/support/rla_writer.h"

namespace fwtest {
namespace {

// Four bytes per pixel in rgba: red, green, blue, then matte.
RlaImage picture(uint32_t w, uint32_t h, bool matte) {
    RlaImage im;
    im.width = w, im.height = h, im.matte = matte;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            // Flat stretches and changing ones, so that both packet kinds occur.
            const uint8_t r = x < w / 2 ? 200 : static_cast<uint8_t>(17 * x);
            // Green grows by 40 per row and fits a byte only while y < 7; the matte falls by 10
            // per column from 255.
            im.rgba.insert(im.rgba.end(),
                           {r, static_cast<uint8_t>(40 * y), 90, static_cast<uint8_t>(255 - 10 * x)});
        }
    return im;
}

uint32_t at(const FrameSource& fs, uint32_t x, uint32_t y) {
    // The pitch is in bytes, so the row start is found on the byte pointer before the row is read
    // as 32-bit pixels.
    return reinterpret_cast<const uint32_t*>(fs.output + size_t{y} * fs.output_pitch)[x];
}

class RlaReaderTest : public ::testing::Test {
protected:
    void SetUp() override { messages().clear(); }
    Source open(const RlaImage& im, uint32_t flags = GFILE_ALPHA) {
        // Every call overwrites the same image.rla, so one test can open several pictures in turn.
        write_rla(path_, im);
        return Source(open_plain(path_, flags));
    }
    ScratchDir dir_;
    // Declared after dir_, so dir_ already exists when this initialiser asks it for a file name.
    std::string path_ = dir_.file("image.rla");
};

// RLA stores red, green, blue and the matte in that order. (ImageMagick 6.9
// refuses these files as corrupt, so it cannot serve as the oracle here.)
TEST_F(RlaReaderTest, PictureAndMatteInBothRowOrders) {
    // Both row orders must deliver the same picture, top row first.
    for (bool bottom_below_top : {true, false}) {
        SCOPED_TRACE(bottom_below_top ? "bottom below top" : "top below bottom");
        RlaImage im = picture(9, 5, true);
        im.bottom_below_top = bottom_below_top;
        Source fs = open(im);
        ASSERT_TRUE(fs) << all_messages();
        EXPECT_EQ(fs->kind, uint32_t{FRAME_SOURCE_RLA});
        EXPECT_STREQ(fs->type_name, "RLA still image");
        EXPECT_EQ(fs->has_alpha, 1u);
        ASSERT_EQ(get(fs.get()), 1);
        // The picture as stored, top row first.
        EXPECT_EQ(delivered_rgb(*fs, true), im.rgba);
    }
}

TEST_F(RlaReaderTest, AuxiliaryChannelsBecomePanels) {
    constexpr uint32_t w = 2, h = 2;
    // Depth covers values inside, above and beyond the 0..-1000 range: -500 gives 128, 3 is held
    // at 0, and both -2000 and -1000 give 255.
    const std::vector<float> depth = {-500.0f, 3.0f, -2000.0f, -1000.0f};
    const std::vector<float> u = {0.25f, 0.0f, 1.5f, 0.5f}, v = {0.5f, 1.0f, -1.0f, 0.25f};
    // The loop below reads normal component k at bit 22 - 10k, so 0x3FC00000 yields 255, 0, 0 and
    // 0x000FF000 yields 0, 255, 0.
    const std::vector<uint32_t> normals = {0x3FC00000u, 0x000FF000u, 0x000003FCu, 0x20080200u};
    // Depth over 0..-1000, u and v over 0..1.
    const uint32_t want_z[] = {128, 0, 255, 255}, want_v[] = {128, 255, 0, 64}, want_u[] = {64, 0, 255, 128};
    // Extra channels are appended after the base picture in the order z, u, v, normals, although
    // the panels show v before u.
    auto with = [&](const std::string& program, bool z, bool uv, bool n) {
        RlaImage im = picture(w, h, false);
        im.program = program;
        auto add = [&](std::vector<std::vector<uint8_t>> ch) {
            im.extra.insert(im.extra.end(), ch.begin(), ch.end());
        };
        if (z) add(rla_float_channels(depth));
        if (uv) add(rla_float_channels(u)), add(rla_float_channels(v));
        if (n) add(rla_word_channels(normals));
        return im;
    };
    struct Case {
        const char* program;
        bool z, uv, n;
        uint32_t panels;
    } cases[] = {
        {"renderer", false, false, false, 1},    {"renderer (Z)", true, false, false, 2},
        {"renderer (U)", false, true, false, 3}, {"renderer (ZU)", true, true, false, 4},
        {"renderer (ZUN)", true, true, true, 4}, {"renderer (N)", false, false, true, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        Source fs = open(with(c.program, c.z, c.uv, c.n), GFILE_ALPHA);
        ASSERT_TRUE(fs) << all_messages();
        // One base-width panel each for colour, depth, v and u; normals reuse panels 1 to 3.
        EXPECT_EQ(fs->source_width, w * c.panels);
        ASSERT_EQ(get(fs.get()), 1);
        const RlaImage base = picture(w, h, false);
        for (uint32_t i = 0; i < w * h; ++i) {
            const uint32_t x = i % w, y = i / w;
            const uint8_t* p = &base.rgba[i * 4];
            EXPECT_EQ(at(*fs, x, y), uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]);  // no matte: alpha 0
            if (c.z) {
                // Depth arrives in the top byte of panel 1.
                EXPECT_EQ(at(*fs, w + x, y) >> 24, want_z[i]);
            }
            // v takes panel 2 when depth is present and panel 1 otherwise; u follows right after
            // v.
            const uint32_t vp = c.z ? 2 : 1;
            if (c.uv) {
                EXPECT_EQ(at(*fs, vp * w + x, y) >> 24, want_v[i]);
                EXPECT_EQ(at(*fs, (vp + 1) * w + x, y) >> 24, want_u[i]);
            }
            if (c.n) {
                for (uint32_t k = 0; k < 3; ++k) {
                    // In the ZUN case the normals share panels 1 to 3 with depth, v and u: those
                    // sit in the top byte, and each normal component fills the low three bytes as
                    // an equal grey.
                    const uint32_t g = (normals[i] >> (22 - 10 * k)) & 255;
                    EXPECT_EQ(at(*fs, (k + 1) * w + x, y) & 0xFFFFFF, g * 0x010101u) << k;
                }
            }
        }
    }
}

TEST(RlaFloatMapping, EndsAndRounding) {
    struct Case {
        float v, lo, hi;
        uint8_t want;
    } cases[] = {
        {-1.0f, 0, 1, 0},          {0.0f, 0, 1, 0},          {1.0f, 0, 1, 255},
        {7.0f, 0, 1, 255},         {0.5f, 0, 1, 128},        {0.2f, 0, 1, 52},  // 51.5 rounds to the even 52
        {1.0f, 0, -1000, 0},       {0.0f, 0, -1000, 0},      {-1000.0f, 0, -1000, 255},
        {-5000.0f, 0, -1000, 255}, {-500.0f, 0, -1000, 128}, {NAN, 0, 1, 0},
    };
    // The range may run downward: with lo 0 and hi -1000, 1.0 lies beyond lo and gives 0, while
    // -5000 lies beyond hi and gives 255; NaN gives 0.
    for (const Case& c : cases)
        EXPECT_EQ(fw::rla::float_to_byte(c.v, c.lo, c.hi), c.want) << c.v << " over " << c.lo << ".." << c.hi;
}

TEST_F(RlaReaderTest, DamagedFiles) {
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        bool opens;
    } cases[] = {
        {"revision 0", [](auto& b) { b[26] = b[27] = 0; }, false},
        {"two channels", [](auto& b) { b[21] = 2; }, false},
        {"16-bit channels", [](auto& b) { b[659] = 16; }, false},
        {"width 4097", [](auto& b) { b[10] = 0x10, b[11] = 0x00; }, false},
        {"cut inside the scanline table", [](auto& b) { b.resize(745); }, false},
        {"scanline beyond the data", [](auto& b) { b[740] = 0x7F; }, true},
        {"scanline inside the header", [](auto& b) { b[740] = b[741] = b[742] = 0, b[743] = 9; }, true},
        {"channel byte count beyond the data", [](auto& b) { b[740 + 12] = 0xFF; }, true},
        {"cut inside the last scanline", [](auto& b) { b.resize(b.size() - 3); }, true},
    };
    // Each case damages a fresh copy of one well-formed 6 x 3 file with a matte.
    const auto good = rla_bytes(picture(6, 3, true));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto b = good;
        c.damage(b);
        write_bytes(path_, std::string(b.begin(), b.end()));
        Source fs(open_plain(path_, GFILE_ALPHA));
        // A damaged file that still opens must also deliver a frame.
        ASSERT_EQ(fs != nullptr, c.opens) << all_messages();
        if (fs) {
            EXPECT_EQ(get(fs.get()), 1);
        }
    }
    // Messages are cleared only in SetUp, so this warning may come from any of the cases above.
    EXPECT_TRUE(
        has_message("Crashed while reading this RLA file (possibly corrupted)!!\n\nThe Framewright will "
                    "attempt to work around "
                    "the crash.",
                    MESSAGE_WARNING))
        << all_messages();
}

}  // namespace
}  // namespace fwtest
