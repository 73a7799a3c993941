// The picture filters and the resampler on small pictures whose results were
// worked out by hand, and the scaled size and filters through a frame source.
#include <cmath>
#include <vector>

#include "input_test_support.h"
#include "kvtutil/input/filters/filter_chain.h"

namespace {

using namespace fw::input::filters;
using namespace fwtest;

// Builds the kernel table once, on the first call, by letting filter_kernels_plain fill a zeroed
// FilterKernels; every test then shares that one instance by reference.
const FilterKernels& plain() {
    static FilterKernels k = [] {
        FilterKernels t{};
        filter_kernels_plain(t);
        return t;
    }();
    return k;
}

// Copies an 8-bit level into the low three bytes, so blue, green and red all read v and the top
// byte is 0; a v above 255 would spill into the next channel.
uint32_t grey(uint32_t v) { return v | (v << 8) | (v << 16); }

// Resamples a picture of grey levels and returns the blue channel of each
// destination pixel.
std::vector<uint32_t> resample_grey(const std::vector<uint32_t>& levels, uint32_t sw, uint32_t sh,
                                    uint32_t dw, uint32_t dh, Quality q) {
    std::vector<uint32_t> src;
    for (uint32_t v : levels) src.push_back(grey(v));
    // Holds dw x dh packed 32-bit pixels, sized as size_t so the product is not formed in 32 bits.
    std::vector<uint32_t> dst(size_t{dw} * dh);
    Resampler r;
    // The destination size comes before the source size here; the pitch passed to run is sw x 4
    // bytes, one 32-bit pixel per source column.
    r.prepare(dw, dh, sw, sh, q);
    r.run(reinterpret_cast<const uint8_t*>(src.data()), ptrdiff_t{sw} * 4, dst.data(), plain());
    // Keeps only the low byte, the blue channel; all three channels started equal, so one of them
    // is enough to compare with the hand-worked levels.
    for (uint32_t& p : dst) p &= 0xFF;
    return dst;
}

struct ResampleCase {
    const char* what;
    std::vector<uint32_t> source;
    uint32_t sw, sh, dw, dh;
    Quality quality;
    std::vector<uint32_t> expected;
};

TEST(Resampler, SmallPicturesWorkedOutByHand) {
    // In the bicubic unchanged-width case the middle pixel gives 180 x 8/9 = 160, and each edge
    // pixel, whose two neighbours both read 180, gives 2 x 180/18 = 20.
    const std::vector<ResampleCase> cases = {
        // Bilinear 2 -> 3: the middle column is the mean; a half level is cut.
        {"bilinear mean", {10, 20}, 2, 1, 3, 1, Quality::bilinear, {10, 15, 20}},
        {"bilinear half level", {10, 21}, 2, 1, 3, 1, Quality::bilinear, {10, 15, 21}},
        // Bilinear 2 -> 4: centres 0, 1/3, 2/3, 1.
        {"bilinear thirds", {0, 90}, 2, 1, 4, 1, Quality::bilinear, {0, 30, 60, 90}},
        // Nearest 4 -> 2 (a reduction): each box spans three source columns,
        // the left one mirrored back into the picture.
        {"nearest reduction", {0, 30, 60, 90}, 4, 1, 2, 1, Quality::nearest, {20, 70}},
        // Nearest 2 -> 4 enlarging: centres 0, 1/3, 2/3, 1 pick the closer pixel.
        {"nearest enlarging", {40, 80}, 2, 1, 4, 1, Quality::nearest, {40, 40, 80, 80}},
        // Bicubic keeps a flat picture flat, however it is scaled.
        {"bicubic flat",
         {77, 77, 77, 77, 77, 77},
         3,
         2,
         5,
         3,
         Quality::bicubic,
         std::vector<uint32_t>(15, 77)},
        // Bicubic at an unchanged width still filters: 8/9 of the pixel and
        // 1/18 of each neighbour (mirrored at the edges).
        {"bicubic unchanged width", {0, 180, 0, 0, 180, 0}, 3, 2, 3, 1, Quality::bicubic, {20, 160, 20}},
    };
    // Each failure is tagged with the case name, so it shows which hand-worked picture went wrong.
    for (const ResampleCase& c : cases)
        EXPECT_EQ(resample_grey(c.source, c.sw, c.sh, c.dw, c.dh, c.quality), c.expected) << c.what;
}

TEST(Resampler, BilinearDoublingReproducesTheRightEdge) {
    // An axis table for enlarging 320 source columns to 640; entry 639 is the last destination
    // column.
    const AxisTable t = build_axis(640, 320, Quality::bilinear);
    double weight = 0.0;
    // The taps of destination k start at k x stride and counts[k] of them are in use; weights on
    // index 319 are summed, since the tap list may name it more than once.
    for (uint32_t k = 0; k < t.counts[639]; ++k)
        if (t.indices[639 * t.stride + k] == 319) weight += t.weights[639 * t.stride + k];
    // Exact equality: the last column must reproduce the last source pixel with no loss, not
    // merely come close.
    EXPECT_EQ(weight, 1.0);
}

TEST(Resampler, IndicesOutsideThePictureAreMirrored) {
    // Bicubic at an unchanged size gives five taps per column, two on each side of the centre.
    const AxisTable t = build_axis(4, 4, Quality::bicubic);
    ASSERT_EQ(t.counts[0], 5u);
    // Column 0 asks for -2..2; -2 and -1 come back as 2 and 1, reflected about the edge pixel
    // without repeating it.
    EXPECT_EQ(std::vector<uint32_t>(t.indices.begin(), t.indices.begin() + 5),
              (std::vector<uint32_t>{2, 1, 0, 1, 2}));
    ASSERT_EQ(t.counts[3], 5u);
    // Column 3 asks for 1..5; 4 and 5 reflect about pixel 3 to 2 and 1.
    EXPECT_EQ(std::vector<uint32_t>(t.indices.begin() + 3 * t.stride, t.indices.begin() + 3 * t.stride + 5),
              (std::vector<uint32_t>{1, 2, 3, 2, 1}));
}

TEST(Resampler, ChannelRounding) {
    const struct {
        double v;
        uint32_t expected;
    } cases[] = {{-3.0, 0},    {0.0, 0},      {0.4, 0},     {0.5, 0},    {0.51, 1},
                 {253.5, 253}, {254.49, 254}, {254.5, 255}, {300.0, 255}};
    // Values below 0 become 0 and values above 255 become 255; the cases at 0.5, 253.5 and 254.5
    // pin down what happens at exactly half a level.
    for (const auto& c : cases) EXPECT_EQ(resampled_channel(c.v), c.expected) << c.v;
}

struct SmoothCase {
    const char* what;
    uint32_t sw, sh, dw, dh, smooth, deinterlace;
    uint32_t expected;
};

TEST(FilterChain, SmoothingAmountsAfterTheRules) {
    // Smooth packs two amounts: the low 16 bits horizontal and the high 16 bits vertical, with
    // 25600 as 100 %, so 12800 is 50 % and 2560 is 10 %. In the second case the width goes from
    // 640 to 320, so the horizontal 10 % is cleared and only 2560 << 16 stays.
    const std::vector<SmoothCase> cases = {
        {"unscaled 50 %", 64, 64, 64, 64, 12800 | (12800u << 16), 0, 12800 | (12800u << 16)},
        {"10 % dropped when the width already changes by 50 %", 640, 480, 320, 480, 2560 | (2560u << 16), 0,
         2560u << 16},
        {"blended de-interlace alone smooths half the height", 64, 64, 64, 64, 0, 8, 12800u << 16},
        {"blended with a line choice does not", 64, 64, 64, 64, 0, 9, 0},
        {"more than 100 % acts as 100 %", 64, 64, 64, 64, 40000, 0, 25600},
    };
    for (const SmoothCase& c : cases) {
        ChainSettings s;
        s.source_width = c.sw, s.source_height = c.sh, s.scaled_width = c.dw, s.scaled_height = c.dh;
        s.smooth = c.smooth, s.deinterlace = c.deinterlace;
        EXPECT_EQ(effective_smooth(s), c.expected) << c.what;
    }
}

TEST(FilterChain, SmoothingShrinksAndEnlargesAgain) {
    // 50 % both ways on an unscaled 4 x 4 checkerboard: down to 2 x 2 and back
    // to 4 x 4, which leaves a flat-ish grey instead of the pattern.
    std::vector<uint32_t> src(16);
    // Pixel i lies in row i/4 and column i%4; the parity of their sum alternates 0 and 200 like a
    // checkerboard.
    for (uint32_t i = 0; i < 16; ++i) src[i] = ((i / 4 + i % 4) % 2) ? grey(200) : grey(0);
    ChainSettings s;
    s.source_width = s.source_height = s.scaled_width = s.scaled_height = 4;
    // 50 % on both axes, packed as in the cases above.
    s.smooth = 12800 | (12800u << 16);
    s.copy_width = s.copy_height = 4;
    FilterChain chain;
    const ChainResult r =
        chain.run({reinterpret_cast<const uint8_t*>(src.data()), 16, 32, nullptr}, s, plain());
    ASSERT_TRUE(r.ran);
    const auto* out = reinterpret_cast<const uint32_t*>(r.pixels);
    for (uint32_t i = 0; i < 16; ++i) {
        // The bounds 40 and 160 rule out both 0 and 200, so no pixel of the pattern may survive,
        // while the exact grey is left open.
        EXPECT_GT(out[i] & 0xFF, 40u) << i;
        EXPECT_LT(out[i] & 0xFF, 160u) << i;
    }
}

// A one-column picture of lines 10, 20, 30, ... de-interlaced.
std::vector<uint32_t> deinterlaced(uint32_t height, uint32_t mode) {
    // Line y holds 10 x (y + 1), so each output level tells which source line it came from.
    std::vector<uint32_t> in(height), out(height);
    for (uint32_t y = 0; y < height; ++y) in[y] = 10 * (y + 1);
    // Both views are one pixel wide and height lines tall; out is a separate buffer from in.
    deinterlace({in.data(), 1, height}, {out.data(), 1, height}, mode, plain());
    return out;
}

TEST(Deinterlace, LinesKeptAveragedAndRepeated) {
    const struct {
        const char* what;
        uint32_t height, mode;
        std::vector<uint32_t> expected;
    } cases[] = {
        {"even lines, odd height", 5, 1, {10, 20, 30, 40, 50}},
        {"even lines, even height: the last line repeats the one two above", 6, 1, {10, 20, 30, 40, 50, 40}},
        {"odd lines, even height", 6, 2, {20, 30, 40, 50, 60, 50}},
        {"odd lines, odd height: two lines repeat", 5, 2, {20, 30, 40, 30, 40}},
        // (3 x kept + other) >> 2: 12, 32 (from 30 and 40), 47 (50 and 40, moved up).
        {"even lines blended", 5, 9, {12, 22, 32, 39, 47}},
        {"odd lines blended", 4, 10, {17, 27, 37, 27}},
        {"two lines", 2, 1, {10, 10}},
    };
    // In the odd-lines blend, the first output line mixes the kept 20 with 10: (3 x 20 + 10) >> 2
    // = 17.
    for (const auto& c : cases) EXPECT_EQ(deinterlaced(c.height, c.mode), c.expected) << c.what;
    // With these argument pairs, deinterlace_active reports no de-interlacing to do.
    EXPECT_FALSE(deinterlace_active(8, 10));
    EXPECT_FALSE(deinterlace_active(1, 1));
}

TEST(Deinterlace, TopByteHalvesBeforeTheSum) {
    const uint32_t a[1] = {0x03050505}, b[1] = {0x03070707};
    uint32_t out[1];
    // The colour bytes average to (5 + 7) / 2 = 6, but each top byte 3 is halved first, 3 >> 1 =
    // 1, so the top bytes sum to 2 instead of 3.
    plain().average_rows(a, b, out, 1);
    EXPECT_EQ(out[0], 0x02060606u);
}

TEST(Gamma, TableAndThreshold) {
    // 1.00005 counts as no change and 1.001 does not, so the threshold lies between them.
    EXPECT_FALSE(gamma_active(1.00005f));
    EXPECT_TRUE(gamma_active(1.001f));
    const GammaTable t = gamma_table(0.5f);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[64], 128);  // 255 x sqrt(64 / 255) = 127.75
    EXPECT_EQ(t[255], 255);
    const GammaTable dark = gamma_table(4.0f);
    EXPECT_EQ(dark[60], 0);    // 0.78: below 1
    EXPECT_EQ(dark[128], 16);  // 16.2
    // The top byte 0x7F passes through unchanged, while each colour byte 0x40 = 64 maps through t
    // to 128 = 0x80.
    uint32_t p = 0x7F404040;
    apply_gamma(&p, 1, t);
    EXPECT_EQ(p, 0x7F808080u);
}

TEST(Tone, ClampContrastBrightness) {
    const struct {
        const char* what;
        ToneJob job;
        uint32_t in, expected;
    } cases[] = {
        {"clamp: all channels at or below", {10, 0, 100}, 0xAA0A0A0A, 0xAA000000},
        {"clamp: one channel above", {10, 0, 100}, 0xAA0A0B0A, 0xAA0A0B0A},
        {"contrast 127", {0, 127, 100}, 0x01807F00, 0x01FF0000},
        {"contrast 128", {0, 128, 100}, 0x01807F7E, 0x01FFFF00},
        {"contrast 64: (c - 64) x 255 / 127", {0, 64, 100}, 0x00418090, 0x000280A0},
        {"brightness 150", {0, 0, 150}, 0x05C8640A, 0x05FF960F},
        {"brightness 50", {0, 0, 50}, 0x05C8650A, 0x05643205},
        {"brightness far above 100 saturates", {0, 0, 4000000000u}, 0x00010000, 0x00FF0000},
    };
    // With contrast 64, green 0x80 = 128 gives (128 - 64) x 255 / 127 = 128.5, cut to 128, and
    // blue 0x90 = 144 gives 160.6, cut to 160 = 0xA0; brightness 50 turns 0x65 = 101 into 50.5,
    // cut to 50 = 0x32. The top byte comes through unchanged in every case.
    for (const auto& c : cases) {
        uint32_t p = c.in;
        plain().tone(&p, 1, c.job);
        EXPECT_EQ(p, c.expected) << c.what;
    }
}

TEST(Denoise, CappedMedian) {
    const struct {
        const char* what;
        std::vector<uint8_t> nine;  // the 3 x 3 neighbourhood, row by row
        uint8_t expected;
    } cases[] = {
        {"all zero", {0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
        {"four 0 and five 255", {0, 255, 0, 255, 255, 0, 255, 0, 255}, 251},
        {"plain median", {9, 1, 8, 2, 7, 3, 6, 4, 5}, 5},
        {"bright neighbourhood", {240, 250, 255, 255, 255, 255, 255, 252, 253}, 252},
    };
    for (const auto& c : cases) {
        // Three rows of three pixels; only the centre's first byte varies.
        std::vector<uint32_t> in(9, 0), out(9, 0xFFFFFFFF);
        // Only the low byte of each pixel is set; the other bytes stay 0.
        for (int i = 0; i < 9; ++i) in[i] = c.nine[i];
        denoise({in.data(), 3, 3}, {out.data(), 3, 3}, plain());
        // Only the centre, out[4], has a full neighbourhood; in the plain case, sorting 1..9 puts
        // 5 in the middle.
        EXPECT_EQ(out[4] & 0xFF, c.expected) << c.what;
        // out starts as all ones, so a match with in shows that each border pixel was written with
        // its input value.
        for (int i : {0, 1, 2, 3, 5, 6, 7, 8}) EXPECT_EQ(out[i], in[i]) << c.what << " border " << i;
    }
}

TEST(Halftone, FlatPictureUnchangedAndModerateDetailDithered) {
    // The calls below pass 16 and 12, the row lengths in bytes of the 4- and 3-pixel-wide inputs;
    // the output has 3 bytes per pixel.
    std::vector<uint32_t> flat(16, grey(100));
    std::vector<uint8_t> out(16 * 3);
    halftone(reinterpret_cast<const uint8_t*>(flat.data()), 16, 4, 4, out.data());
    // A flat picture has no detail, so every output byte is the input level.
    EXPECT_EQ(out, std::vector<uint8_t>(48, 100));

    // Grey 40 with one corner 5 levels redder: the centre lies in an area of
    // moderate detail; its dither value is entry 22 of the matrix (2), so each
    // channel 40 (2 x 16 + 8) rounds up to 48.
    std::vector<uint32_t> p(9, grey(40));
    // Raises only the red byte of the corner pixel, from 40 to 45.
    p[0] = grey(40) + (5u << 16);
    std::vector<uint8_t> o(27);
    halftone(reinterpret_cast<const uint8_t*>(p.data()), 12, 3, 3, o.data());
    // o[12..14] are the three bytes of pixel 4, the centre of the 3 x 3 picture.
    EXPECT_EQ(o[12], 48);
    EXPECT_EQ(o[13], 48);
    EXPECT_EQ(o[14], 48);
    // o[2] is the third byte of pixel 0, the red channel raised to 45 above.
    EXPECT_EQ(o[2], 45);  // the border is copied
}

// ---- Through a frame source --------------------------------------------------

// A PNG of the given RGB samples, written by ImageMagick.
std::string png_of(const ScratchDir& dir, const std::string& name, uint32_t w, uint32_t h,
                   const std::vector<uint8_t>& rgb) {
    // Raw RGB carries no size or depth, so both are given to the conversion explicitly.
    const std::string raw = dir.file(name + ".rgb");
    write_bytes(raw, std::string(rgb.begin(), rgb.end()));
    const std::string png = dir.file(name + ".png");
    convert({"-size", std::to_string(w) + "x" + std::to_string(h), "-depth", "8", "rgb:" + raw, png});
    return png;
}

TEST(FrameSourceFilters, ScaledSizeCropAndFilters) {
    REQUIRE_IMAGEMAGICK();
    ScratchDir dir;
    // A 2 x 1 picture of grey 10 and grey 20.
    const std::string png = png_of(dir, "two", 2, 1, {10, 10, 10, 20, 20, 20});
    const struct {
        const char* what;
        uint32_t flags;
        int32_t scale_w;
        int32_t crop_x;
        uint32_t crop_w;
        uint32_t brightness;
        std::vector<uint8_t> expected;  // R, G, B per delivered pixel
    } cases[] = {
        {"bilinear to 3 wide", GFILE_BILINEAR, 3, 0, 0, 100, {10, 10, 10, 15, 15, 15, 20, 20, 20}},
        {"twice as wide (-2), cropped to the middle two",
         GFILE_BILINEAR,
         -3000,
         1,
         2,
         100,
         {13, 13, 13, 17, 17, 17}},
        {"nearest to 4 wide, brightness 50",
         GFILE_NEAREST,
         4,
         0,
         0,
         50,
         {5, 5, 5, 5, 5, 5, 10, 10, 10, 10, 10, 10}},
        {"crop with a black border and pad",
         GFILE_BILINEAR,
         3,
         -1,
         5,
         100,
         {0, 0, 0, 10, 10, 10, 15, 15, 15, 20, 20, 20, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so all_messages shows only what this open produced.
        messages().clear();
        Source fs(GFileOpen(png.c_str(), c.flags, 0, 0, 0, 0, c.scale_w, 0, c.crop_x, 0, c.crop_w, 0, 0, 0, 0,
                            0, 256, 0, 0, 0, nullptr, nullptr, record_message));
        ASSERT_TRUE(fs) << c.what << "\n" << all_messages();
        EXPECT_EQ(fs->depth, 32u) << c.what;
        // Bilinear at twice the width gives 10, 13.3, 16.7 and 20, and the crop from column 1, two
        // wide, keeps 13 and 17; nearest to 4 wide gives 10, 10, 20, 20, which brightness 50
        // halves to 5, 5, 10, 10.
        ASSERT_EQ(GFileGet(fs.get(), 0, 0, 0, c.brightness, 1.0f, 0), 1) << c.what;
        EXPECT_EQ(delivered_rgb(*fs), c.expected) << c.what;
    }
}

TEST(FrameSourceFilters, FiltersOnAnUnscaledPicture) {
    REQUIRE_IMAGEMAGICK();
    ScratchDir dir;
    const std::string png = png_of(dir, "three", 3, 1, {5, 5, 5, 100, 120, 140, 250, 250, 250});
    Source fs(open_plain(png));
    ASSERT_TRUE(fs) << all_messages();
    // Black clamp 5 and contrast 5: (c - 5) x 255 / 245.
    ASSERT_EQ(GFileGet(fs.get(), 0, 0, 5, 100, 1.0f, 5), 1);
    // 5 falls to black; 100 gives 95 x 255 / 245 = 98.9, cut to 98, 120 gives 119.7, cut to 119,
    // 140 gives 140.5, cut to 140, and 250 gives 255.
    EXPECT_EQ(delivered_rgb(*fs), (std::vector<uint8_t>{0, 0, 0, 98, 119, 140, 255, 255, 255}));
}

}  // namespace
