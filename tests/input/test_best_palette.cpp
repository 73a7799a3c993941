// Best palettes: box splitting on small colour sets worked out by hand, the
// placement of new colours, and 8-bit delivery of true-colour pictures
// through GFileBestPalette.
#include <set>

#include "input_test_support.h"
#include "kvtutil/input/palette/colour_reduction.h"
#include "tests/support/flic_writer.h"

namespace {

using namespace fw::input::palette;
using namespace fwtest;

// Packs 6-bit components into one key, red in bits 12 to 17, green in 6 to 11 and blue in 0 to 5,
// with n as its pixel count; colour(63, 0, 16, 1) gives 63 x 4096 + 16 = 258064.
ColourCount colour(uint32_t r6, uint32_t g6, uint32_t b6, uint64_t n) {
    return {(r6 << 12) | (g6 << 6) | b6, n};
}

TEST(ColourReduction, FewColoursEndOneBoxEach) {
    // Three colours for eight entries: every colour gets its own box, its
    // 6-bit components widened to 8 bits ((v << 2) | (v >> 4)).
    const std::vector<Rgb> got =
        reduce_colours({colour(0, 0, 0, 5), colour(63, 0, 16, 1), colour(32, 63, 1, 7)}, 8, nullptr);
    // Widening by (v << 2) | (v >> 4): 16 gives 64 | 1 = 65, 32 gives 128 | 2 = 130, 1 gives 4 and
    // 63 gives 252 | 3 = 255; comparing sets ignores the order of the returned colours.
    const std::set<std::tuple<int, int, int>> expected = {{0, 0, 0}, {255, 0, 65}, {130, 255, 4}};
    std::set<std::tuple<int, int, int>> seen;
    for (const Rgb& c : got) seen.insert({c.r, c.g, c.b});
    EXPECT_EQ(got.size(), 3u);
    EXPECT_EQ(seen, expected);
}

TEST(ColourReduction, OneBoxIsTheWeightedMean) {
    // (0 x 3 + 40 x 1) x 4 / 4 = 40 red; green 8 x 4 = 32.
    const std::vector<Rgb> got = reduce_colours({colour(0, 8, 0, 3), colour(40, 8, 0, 1)}, 1, nullptr);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], (Rgb{40, 32, 0}));
}

TEST(ColourReduction, TheHeavierErrorIsSplitFirst) {
    // Two tight pairs far apart; two boxes separate the pairs, not a pair.
    const std::vector<Rgb> got = reduce_colours(
        {colour(0, 0, 0, 10), colour(1, 0, 0, 10), colour(60, 60, 60, 10), colour(61, 60, 60, 10)}, 2,
        nullptr);
    ASSERT_EQ(got.size(), 2u);
    std::set<int> reds = {got[0].r, got[1].r};
    EXPECT_EQ(reds, (std::set<int>{2, 242}));  // means (0 + 1) x 4 / 2 and (60 + 61) x 4 / 2
}

// 64 distinct colours weighted 1 to 64; the callback answers true for 0, 1 and 2 splits and false
// at 3, so the expectations read as four calls, the fourth one stopping, with three splits leaving
// four boxes.
TEST(ColourReduction, StoppingLeavesFewerColours) {
    std::vector<ColourCount> many;
    for (uint32_t i = 0; i < 64; ++i) many.push_back(colour(i, 63 - i, (i * 7) % 64, 1 + i));
    uint32_t asked = 0;
    const std::vector<Rgb> got = reduce_colours(many, 16, [&](uint32_t splits) {
        ++asked;
        return splits < 3;
    });
    EXPECT_EQ(got.size(), 4u);
    EXPECT_EQ(asked, 4u);
}

// place_colours returns an entry index for each new colour; entry 0 with 500 uses and entry 2 with
// 20 uses each take the colour nearest their own, and the far blue {0, 0, 10} lands on entry 1,
// which nothing uses.
TEST(ColourPlacement, BusyEntriesKeepTheirColours) {
    const std::vector<Rgb> current = {{200, 0, 0}, {0, 0, 200}, {0, 200, 0}};
    const std::vector<uint32_t> usage = {500, 0, 20};
    // New colours in another order, each close to one current entry.
    const std::vector<Rgb> colours = {{0, 190, 0}, {198, 0, 0}, {0, 0, 10}};
    EXPECT_EQ(place_colours(colours, current, usage), (std::vector<uint32_t>{2, 0, 1}));
    // Nothing on show: every cost is 0 and the closer pairs win.
    EXPECT_EQ(place_colours(colours, current, std::vector<uint32_t>{0, 0, 0}),
              (std::vector<uint32_t>{2, 0, 1}));
}

// ---- Through frame sources ----------------------------------------------------

std::string png_of(const ScratchDir& dir, const std::string& name, uint32_t w, uint32_t h,
                   const std::vector<uint8_t>& rgb) {
    // Writes the samples as a raw file and lets ImageMagick turn them into a PNG, so callers need
    // REQUIRE_IMAGEMAGICK; a failed convert ends only this helper, not the calling test.
    const std::string raw = dir.file(name + ".rgb");
    write_bytes(raw, std::string(rgb.begin(), rgb.end()));
    const std::string png = dir.file(name + ".png");
    convert({"-size", std::to_string(w) + "x" + std::to_string(h), "-depth", "8", "rgb:" + raw, png});
    return png;
}

// The flags value of GFileOpen for palettes computed from the pictures; the tests below also pass
// 1 together with a palette file and 3 for new palettes on changes.
constexpr uint32_t kNewPalette = 2;

TEST(BestPaletteDelivery, TrueColourPictureAsEightBitExactly) {
    REQUIRE_IMAGEMAGICK();
    ScratchDir dir;
    // Components that survive the 6-bit histogram: 0, 65, 130, 255.
    const std::vector<uint8_t> rgb = {0, 65, 130, 255, 255, 255, 130, 0, 65,
                                      0, 0,  0,   65,  65,  65,  255, 0, 130};
    const std::string png = png_of(dir, "six", 3, 2, rgb);
    messages().clear();
    Source fs(GFileOpen(png.c_str(), kNewPalette, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 256, 0, 0, 0,
                        nullptr, nullptr, record_message));
    ASSERT_TRUE(fs) << all_messages();
    // The source delivers 8-bit pictures: each output byte indexes a 3-byte entry of
    // output_palette, as read below.
    EXPECT_EQ(fs->true_colour, 0u);
    ASSERT_EQ(get(fs.get()), 1) << all_messages();
    EXPECT_EQ(fs->new_palette, 1u);
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 3; ++x) {
            const uint8_t* c = fs->output_palette + 3 * fs->output[y * fs->output_pitch + x];
            const uint8_t* want = &rgb[(y * 3 + x) * 3];
            EXPECT_EQ(std::vector<uint8_t>(c, c + 3), std::vector<uint8_t>(want, want + 3)) << x << "," << y;
        }
    // The reserved system colours stay in entries 0..9 and 246..255.
    EXPECT_EQ(fs->output_palette[246 * 3 + 1], 251);
    EXPECT_EQ(fs->output_palette[9 * 3 + 2], 240);
}

TEST(BestPaletteDelivery, IntervalSetsTheNextComputation) {
    ScratchDir dir;
    const std::string clip = dir.file("twelve.y4m");
    write_bytes(clip, y4m_clip(8, 8, 12, "25:1", 40, 10));
    // Palette interval 10: palettes on frames 1 and 11.
    Source fs(GFileOpen(clip.c_str(), kNewPalette, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 0, 256, 0, 0, 2,
                        nullptr, nullptr, record_message));
    ASSERT_TRUE(fs) << all_messages();
    std::vector<uint32_t> computed;
    for (uint32_t k = 1; k <= 12; ++k) {
        ASSERT_EQ(get(fs.get()), 1) << k;
        if (fs->new_palette) computed.push_back(k);
        // Cleared after each fetch, so the flag seen on the next frame belongs to that frame
        // alone.
        fs->new_palette = 0;
    }
    EXPECT_EQ(computed, (std::vector<uint32_t>{1, 11}));
}

// A FLIC whose palette is a red ramp from frame 1 and a green ramp from frame 12, while the pixel
// bytes stay the same in every frame.
TEST(BestPaletteDelivery, NewPaletteOnChangesStartsWhereThePaletteChanged) {
    ScratchDir dir;
    FlicFile f;
    std::vector<uint8_t> reds, greens;
    for (uint32_t i = 0; i < 256; ++i) {
        reds.insert(reds.end(), {uint8_t(i), 0, 0});
        greens.insert(greens.end(), {0, uint8_t(i), 0});
    }
    std::vector<uint8_t> pixels(32);
    for (uint32_t i = 0; i < 32; ++i) pixels[i] = static_cast<uint8_t>(i * 8);
    for (uint32_t k = 0; k < 20; ++k) {
        std::vector<FlicChunk> frame;
        if (k == 0) frame.push_back(flic_colours(false, 0, reds));
        if (k == 11) frame.push_back(flic_colours(false, 0, greens));  // frame 12
        frame.push_back(flic_copy(pixels));
        f.frames.push_back(frame);
    }
    const std::string path = dir.file("changes.flc");
    write_flic(path, f);
    // Mode "new on changes" (3), an interval of 30, no system colours.
    Source fs(GFileOpen(path.c_str(), 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 30, 0, 256, 0, 2, 2, nullptr,
                        nullptr, record_message));
    ASSERT_TRUE(fs) << all_messages();
    std::vector<uint32_t> computed;
    for (uint32_t k = 1; k <= 20; ++k) {
        ASSERT_EQ(get(fs.get()), 1) << k;
        if (fs->new_palette) computed.push_back(k);
        fs->new_palette = 0;
        // A pixel shows its colour (to the 6 bits colours are counted in):
        // red before frame 12, green from there on.
        const uint8_t* c = fs->output_palette + 3 * fs->output[fs->output_pitch + 1];
        // With 8-pixel rows, output[pitch + 1] is row 1, column 1, the source byte pixels[9] = 72,
        // so the entry must be near (72, 0, 0) before frame 12 and near (0, 72, 0) from then on.
        const int level = pixels[9];
        EXPECT_LE(std::abs((k < 12 ? c[0] : c[1]) - level), 3) << "frame " << k;
        EXPECT_EQ(k < 12 ? c[1] : c[0], 0) << "frame " << k;
    }
    // The palette change at frame 12 starts a computation long before the interval of 30 would.
    EXPECT_EQ(computed, (std::vector<uint32_t>{1, 12}));
}

TEST(BestPaletteDelivery, SystemColoursLeave236Entries) {
    REQUIRE_IMAGEMAGICK();
    ScratchDir dir;
    // 400 colours, distinct in their top six bits.
    std::vector<uint8_t> rgb;
    // Red and green move in steps of 12, three 6-bit levels apart, so there are more colours than
    // the 236 free entries and each of entries 10 to 245 should receive a distinct colour.
    for (uint32_t i = 0; i < 400; ++i)
        rgb.insert(rgb.end(), {uint8_t((i % 20) * 12), uint8_t((i / 20) * 12), uint8_t(((i * 7) % 64) * 4)});
    const std::string png = png_of(dir, "many", 20, 20, rgb);
    Source ps(GFileOpen(png.c_str(), kNewPalette, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 256, 0, 1, 2,
                        nullptr, nullptr, record_message));
    ASSERT_TRUE(ps) << all_messages();
    std::vector<uint8_t> palette(768, 0);
    ASSERT_EQ(GFileBestPalette(ps.get(), palette.data(), nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100, 1.0f, 0),
              0x10000u);
    std::set<uint32_t> colours;
    for (uint32_t j = 10; j < 246; ++j)
        colours.insert(uint32_t{palette[j * 3]} << 16 | palette[j * 3 + 1] << 8 | palette[j * 3 + 2]);
    EXPECT_EQ(colours.size(), 236u);
    // Entry 1 and entry 255 hold system colours, outside the computed range.
    EXPECT_EQ(std::vector<uint8_t>(palette.begin() + 3, palette.begin() + 6),
              (std::vector<uint8_t>{128, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(palette.end() - 3, palette.end()), (std::vector<uint8_t>{255, 255, 255}));
}

TEST(BestPaletteDelivery, RotationShiftsEveryOtherWindow) {
    ScratchDir dir;
    const std::string clip = dir.file("four.y4m");
    write_bytes(clip, y4m_clip(8, 8, 4, "25:1", 60, 40));
    // 256 entries with a rotation of 16: windows 0..239 and 16..255 in turn,
    // a palette for every frame, no system colours.
    Source fs(GFileOpen(clip.c_str(), kNewPalette, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 256, 16, 2, 2,
                        nullptr, nullptr, record_message));
    ASSERT_TRUE(fs) << all_messages();
    Source plain(open_plain(clip));
    ASSERT_TRUE(plain);
    for (uint32_t k = 1; k <= 4; ++k) {
        // A copy of the palette before this fetch, to check that the entries outside the window
        // are left as they were.
        const std::vector<uint8_t> before(fs->output_palette, fs->output_palette + 768);
        ASSERT_EQ(get(fs.get()), 1) << k;
        ASSERT_EQ(get(plain.get()), 1) << k;
        // The entries outside this frame's window keep their colours.
        const uint32_t outside = k % 2 ? 240 : 0;
        if (k > 1) {
            EXPECT_TRUE(std::equal(before.begin() + outside * 3, before.begin() + (outside + 16) * 3,
                                   fs->output_palette + outside * 3))
                << "frame " << k;
        }
        const uint32_t index = fs->output[0];
        if (k % 2) {
            EXPECT_LT(index, 240u) << "frame " << k;
        } else {
            EXPECT_GE(index, 16u) << "frame " << k;
        }
        // The plain source shows the same frame as gray RGB; the green of the chosen entry must be
        // within 3 of that level (luma 100, 140, 180 and 220 for frames 1 to 4).
        EXPECT_LE(std::abs(int(fs->output_palette[index * 3 + 1]) - int(gray_level(*plain))), 3)
            << "frame " << k;
    }
}

TEST(BestPaletteDelivery, PaletteFileGivesTheColours) {
    REQUIRE_IMAGEMAGICK();
    ScratchDir dir;
    // The palette file: a 4-colour picture stored with a palette.
    const std::string four = png_of(dir, "four", 4, 1, {255, 0, 0, 0, 255, 0, 0, 0, 255, 250, 250, 250});
    const std::string palette_png = dir.file("palette.png");
    convert({four, "-type", "Palette", "PNG8:" + palette_png});
    // The picture: near-red and near-white pixels.
    const std::string png = png_of(dir, "picture", 2, 1, {240, 10, 5, 245, 245, 240});
    // Flags 1 with the palette file: near-red (240, 10, 5) must map to the file's pure red and
    // near-white (245, 245, 240) to its (250, 250, 250).
    Source fs(GFileOpen(png.c_str(), 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 256, 0, 2, 2,
                        palette_png.c_str(), nullptr, record_message));
    ASSERT_TRUE(fs) << all_messages();
    ASSERT_EQ(get(fs.get()), 1) << all_messages();
    const uint8_t* red = fs->output_palette + 3 * fs->output[0];
    const uint8_t* white = fs->output_palette + 3 * fs->output[1];
    EXPECT_EQ(std::vector<uint8_t>(red, red + 3), (std::vector<uint8_t>{255, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(white, white + 3), (std::vector<uint8_t>{250, 250, 250}));
    // A palette file that cannot be opened fails the fetch with the message.
    messages().clear();
    const std::string missing = dir.file("missing.png");
    Source bad(GFileOpen(png.c_str(), 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 256, 0, 2, 2,
                         missing.c_str(), nullptr, record_message));
    // The open still succeeds without the palette file; only the fetch fails.
    ASSERT_TRUE(bad);
    EXPECT_EQ(get(bad.get()), 0);
    EXPECT_TRUE(has_message("Error opening palette graphics file.", MESSAGE_ERROR)) << all_messages();
}

// Counts the colour reduction messages; since && skips the increment for other texts, only those
// messages count, and from the third on the callback answers 1 to stop the reduction.
uint32_t g_reductions = 0;
uint8_t stop_reducing(const char* text, uint32_t) {
    return std::string(text).starts_with("Reducing the number of colors") && ++g_reductions > 2 ? 1 : 0;
}

TEST(BestPaletteDelivery, StoppedReductionLeavesFewerColours) {
    REQUIRE_IMAGEMAGICK();
    ScratchDir dir;
    std::vector<uint8_t> rgb;
    for (uint32_t i = 0; i < 64; ++i)
        rgb.insert(rgb.end(), {uint8_t(i * 4), uint8_t(255 - i * 4), uint8_t(i * 2)});
    const std::string png = png_of(dir, "ramp", 64, 1, rgb);
    // A window of 30 entries from 100, no system colours.
    Source ps(GFileOpen(png.c_str(), kNewPalette, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100, 30, 0, 2, 2,
                        nullptr, nullptr, stop_reducing));
    ASSERT_TRUE(ps);
    // Filled with 7, so entries the call leaves alone all read (7, 7, 7) and count as one colour
    // in the set below.
    std::vector<uint8_t> palette(768, 7);
    // Zeroed after the open, so the count starts with this call's messages.
    g_reductions = 0;
    EXPECT_EQ(GFileBestPalette(ps.get(), palette.data(), nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100, 1.0f, 0),
              0x10000u);
    std::set<uint32_t> colours;
    for (uint32_t j = 100; j < 130; ++j)
        colours.insert(uint32_t{palette[j * 3]} << 16 | palette[j * 3 + 1] << 8 | palette[j * 3 + 2]);
    EXPECT_EQ(colours.size(), 3u + 1u);  // three boxes, and the untouched entries
    EXPECT_EQ(palette[99 * 3], 7);       // nothing outside the window
    EXPECT_EQ(palette[130 * 3], 7);
}

}  // namespace
