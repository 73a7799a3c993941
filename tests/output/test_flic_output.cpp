// FLC animations, read back frame for frame by Python's PIL (an independent
// reader) and by our own flic reader, and checked chunk by chunk for the forms
// each frame must take.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "kvt_flic.h"
#include "output_test_support.h"
#include "tests/support/test_env.h"

namespace {

using namespace fwtest;
namespace fs = std::filesystem;

// Reads a little-endian 32-bit value at `at`; the caller must keep at + 4 within `b`. The last
// byte is widened to uint32_t first so a value of 0x80 or more shifts into bit 31 without going
// through a signed int.
uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}
// Little-endian 16-bit read at `at`; the caller keeps at + 2 within `b`.
uint16_t u16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

// One stored frame: the size from its 16-byte frame header and the type of each chunk, in stored
// order.
struct FlicFrame {
    uint32_t size;
    std::vector<uint16_t> chunk_types;
};

// The frames of a flic file as stored (the ring frame included).
std::vector<FlicFrame> frames_of(const std::vector<uint8_t>& b) {
    std::vector<FlicFrame> out;
    // Frames begin after the 128-byte file header, and each needs its 16-byte header in bounds
    // before it is read.
    for (size_t at = 128; at + 16 <= b.size();) {
        FlicFrame f{u32(b, at), {}};
        // Stops at anything that is not a frame header (type 0xF1FA) and at a size below the
        // header's 16 bytes, since a size of 0 would never move `at` forward.
        if (u16(b, at + 4) != 0xF1FA || f.size < 16) break;
        size_t c = at + 16;
        // The chunk count sits at offset 6 of the frame header; each chunk starts with a 32-bit
        // size and a 16-bit type, so 6 bytes must be in bounds.
        for (uint16_t i = 0; i < u16(b, at + 6) && c + 6 <= b.size(); ++i) {
            f.chunk_types.push_back(u16(b, c + 4));
            // The next chunk follows at this chunk's stated size, which includes its own 6-byte
            // header.
            c += u32(b, c);
        }
        out.push_back(f);
        // The next frame follows at this frame's stated size, so a frame holding only its header
        // advances by 16.
        at += f.size;
    }
    return out;
}

// Frame f: a pattern with a square moving over it; frame 5 repeats frame 4.
std::vector<uint8_t> flic_frame(uint32_t width, uint32_t height, uint32_t f) {
    // Frame 5 is drawn as frame 4, so the writer is handed an unchanged picture and must store a
    // header-only frame.
    if (f == 5) f = 4;
    std::vector<uint8_t> px(size_t{width} * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // A 10 by 10 square of colour 200 + f moves 7 columns and 3 rows per frame; for f = 9
            // it covers x 63..72 and y 27..36, so on 64x48 only column 63 shows and on 322x30 only
            // rows 27..29. The background x/3 + y/5 wraps modulo 256 through the cast.
            const bool square = x >= f * 7 && x < f * 7 + 10 && y >= f * 3 && y < f * 3 + 10;
            px[size_t{y} * width + x] =
                square ? static_cast<uint8_t>(200 + f) : static_cast<uint8_t>(x / 3 + y / 5);
        }
    return px;
}

// All frames as PIL decodes them (palette indices: PIL keeps the first
// frame's palette only), and the count, size and first palette it reports.
std::vector<uint8_t> pil_frames(const std::string& flc, const std::string& raw, std::string& report) {
    // The script writes every frame's bytes in sequence to argv[2], then prints the frame count,
    // width, height and the sum of the first 768 palette values as seen at frame 0.
    const std::string script =
        "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\nout = open(sys.argv[2], 'wb')\n"
        "for i in range(im.n_frames):\n    im.seek(i)\n    out.write(im.tobytes())\n"
        "im.seek(0)\nprint(im.n_frames, im.size[0], im.size[1], sum(im.getpalette()[:768]))\n";
    // Only the command's standard output is kept as the report; the decoded frames come back
    // through the file.
    report = run_shell(std::string(kPython) + " -c " + shell_quoted(script) + " " + shell_quoted(flc) + " " +
                       shell_quoted(raw))
                 .out;
    return read_all(raw);
}

// Sums the palette the way the script does so the two reports compare as text; 768 values of at
// most 255 give at most 195840, well inside uint32_t.
std::string palette_sum(const std::array<uint8_t, 768>& p) {
    uint32_t sum = 0;
    for (const uint8_t v : p) sum += v;
    return std::to_string(sum);
}

// One picture size and the chunk type the writer must use for every delta frame at that size.
struct SizeCase {
    uint32_t width, height;
    uint16_t delta_type;
};

class FlicSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(FlicSizes, TenFramesReadBackByPil) {
    const SizeCase c = GetParam();
    ScratchDir dir;
    const std::string name = dir.file("anim.flc");
    // A negative period code asks for a precise period in 1/100000 s, here 6666.
    FlicWriter* w = KVTOFlicCreate(name.c_str(), c.width, c.height, -6666);
    ASSERT_NE(w, nullptr);
    std::vector<uint8_t> expected;
    for (uint32_t f = 0; f < 10; ++f) {
        const auto px = flic_frame(c.width, c.height, f);
        const auto pal = test_palette(f >= 3 ? 9 : 0);  // the palette changes once, at frame 3
        // KVTOFlicPutNext gives 1 for a frame it accepted.
        ASSERT_EQ(KVTOFlicPutNext(w, px.data(), pal.data()), 1u);
        expected.insert(expected.end(), px.begin(), px.end());
    }
    // KVTOFlicClose gives the size of the finished file.
    const uint64_t size = KVTOFlicClose(w);
    ASSERT_EQ(size, fs::file_size(name));
    const auto bytes = read_all(name);
    // Header checks: file size at 0, magic at 4, frame count at 6 and the offset of the first
    // frame at 80.
    EXPECT_EQ(u32(bytes, 0), size);
    EXPECT_EQ(u16(bytes, 4), 0xAF12);
    EXPECT_EQ(u16(bytes, 6), 10);  // the ring frame is not counted
    EXPECT_EQ(u32(bytes, 80), 128u);

    const auto frames = frames_of(bytes);
    // Ten pictures plus the ring frame that leads from the last picture back to the first.
    ASSERT_EQ(frames.size(), 11u);
    // The offset at 84 must name the second frame, which directly follows the first.
    EXPECT_EQ(u32(bytes, 84), 128 + frames[0].size);
    // The first frame holds colour chunk 4 and a full-picture chunk 15; later frames carry a
    // colour chunk only when the palette changes.
    EXPECT_EQ(frames[0].chunk_types, (std::vector<uint16_t>{4, 15}));
    EXPECT_EQ(frames[1].chunk_types, std::vector<uint16_t>{c.delta_type});
    EXPECT_EQ(frames[3].chunk_types, (std::vector<uint16_t>{4, c.delta_type}));
    // Frame 3's colour chunk carries the new palette.
    size_t at = 128;
    // Adds the sizes of frames 0, 1 and 2 to reach the start of frame 3.
    for (int f = 0; f < 3; ++f) at += frames[f].size;
    const auto new_palette = test_palette(9);
    // Skips the 16-byte frame header, the 6-byte chunk header and 4 more bytes ahead of the colour
    // values; the next 768 bytes must be palette 9 in full.
    EXPECT_TRUE(std::equal(new_palette.begin(), new_palette.end(), bytes.begin() + at + 16 + 6 + 4));
    EXPECT_EQ(frames[5].size, 16u);  // the same picture again: no chunks
    EXPECT_TRUE(frames[5].chunk_types.empty());
    EXPECT_EQ(frames[10].chunk_types, std::vector<uint16_t>{c.delta_type});  // ring frame, no colours

    std::string report;
    const auto decoded = pil_frames(name, dir.file("frames.rgb"), report);
    // PIL counts 10 frames, so it does not show the ring frame, and reports the palette in force
    // at frame 0, not the one changed at frame 3.
    EXPECT_EQ(report, "10 " + std::to_string(c.width) + " " + std::to_string(c.height) + " " +
                          palette_sum(test_palette()) + "\n");
    // Equal sizes are asserted first so std::mismatch never reads past `expected`.
    ASSERT_EQ(decoded.size(), expected.size());
    // The first differing byte gives the frame by dividing by the frame size and the pixel by the
    // remainder: at 64x48 a frame is 3072 bytes, so offset 7000 is frame 2, pixel 856.
    const auto diff = std::mismatch(decoded.begin(), decoded.end(), expected.begin());
    EXPECT_TRUE(diff.first == decoded.end())
        << "PIL decodes frame " << (diff.first - decoded.begin()) / (c.width * c.height)
        << " differently at pixel " << (diff.first - decoded.begin()) % (c.width * c.height);
}

// The same ten frames read back by our own flic reader: every picture, every
// palette in force and the precise period, then round again after the end.
TEST_P(FlicSizes, TenFramesReadBackByOurReader) {
    const SizeCase c = GetParam();
    ScratchDir dir;
    const std::string name = dir.file("anim.flc");
    FlicWriter* w = KVTOFlicCreate(name.c_str(), c.width, c.height, -6666);
    ASSERT_NE(w, nullptr);
    for (uint32_t f = 0; f < 10; ++f) {
        const auto pal = test_palette(f >= 3 ? 9 : 0);
        ASSERT_EQ(KVTOFlicPutNext(w, flic_frame(c.width, c.height, f).data(), pal.data()), 1u);
    }
    ASSERT_GT(KVTOFlicClose(w), 0u);
    // The file is read back through the project's own reader.
    FlicReader* r = KVTFlicOpen(name.c_str());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->frames, 10u);
    // The precise period code written at creation must come back unchanged.
    EXPECT_EQ(r->period, -6666);
    EXPECT_EQ(r->width, c.width);
    EXPECT_EQ(r->height, c.height);
    // The reader fills rows of r->pitch bytes and r->padded_height rows, which may exceed the
    // picture, so only the first width bytes of each row are compared.
    std::vector<uint8_t> picture(size_t{r->pitch} * r->padded_height);
    // The second pass reads past the last frame: the reader must start again at frame 0 and bring
    // back palette 0 for frames 0 to 2, although the ring frame has no colour chunk.
    for (uint32_t pass = 0; pass < 2; ++pass) {
        for (uint32_t f = 0; f < 10; ++f) {
            SCOPED_TRACE(testing::Message() << "pass " << pass << " frame " << f);
            // KVTFlicGetNext gives 0 when no frame could be produced.
            ASSERT_NE(KVTFlicGetNext(r, picture.data()), 0u);
            const auto want = flic_frame(c.width, c.height, f);
            for (uint32_t y = 0; y < c.height; ++y)
                ASSERT_TRUE(std::equal(want.begin() + size_t{y} * c.width,
                                       want.begin() + size_t{y + 1} * c.width,
                                       picture.begin() + size_t{y} * r->pitch))
                    << "row " << y;
            const auto pal = test_palette(f >= 3 ? 9 : 0);
            // The palette in force after each frame must be the one given with that frame when it
            // was written.
            ASSERT_TRUE(std::equal(pal.begin(), pal.end(), KVTFlicGetPalette(r)));
        }
    }
    KVTFlicClose(r);
}

// The three sizes yield names such as "320x200"; 322x30 is even but not a multiple of 4 and cuts
// the moving square off at the bottom.
INSTANTIATE_TEST_SUITE_P(Deltas, FlicSizes,
                         ::testing::Values(SizeCase{320, 200, 12}, SizeCase{64, 48, 7}, SizeCase{322, 30, 7}),
                         [](const auto& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

// Frames changed at random places with runs, single bytes and repeated words,
// so every packet form of the coders is used; PIL must see every pixel.
TEST_P(FlicSizes, RandomChangesReadBackByPil) {
    const SizeCase c = GetParam();
    ScratchDir dir;
    const std::string name = dir.file("random.flc");
    // A positive period code of 40 is used here, unlike the negative precise codes of the other
    // tests.
    FlicWriter* w = KVTOFlicCreate(name.c_str(), c.width, c.height, 40);
    ASSERT_NE(w, nullptr);
    // The seed comes from the size, 320 * 7 + 200 = 2440 for the first case, so every run repeats
    // the same frames.
    std::mt19937 rng(c.width * 7 + c.height);
    std::vector<uint8_t> px(size_t{c.width} * c.height);
    // The start picture uses only values 0..3, so unchanged runs of equal bytes are common.
    for (auto& v : px) v = static_cast<uint8_t>(rng() % 4);
    std::vector<uint8_t> expected;
    const auto pal = test_palette();
    for (uint32_t f = 0; f < 16; ++f) {
        // Frame f gets 1 + 5f changes: one in frame 0, 76 in frame 15.
        for (uint32_t k = 0; k < 1 + f * 5; ++k) {
            const size_t at = rng() % px.size();
            // Changes are 0 to 5 bytes long in the first 8 frames and 0 to 299 later, cut off at
            // the end of the picture.
            const size_t len = std::min<size_t>(px.size() - at, rng() % (f < 8 ? 6 : 300));
            const uint8_t v = static_cast<uint8_t>(rng());
            // Odd changes fill the run with one random value, giving long repeats; even changes
            // write mixed values 0..2.
            for (size_t i = 0; i < len; ++i) px[at + i] = (k & 1) ? v : static_cast<uint8_t>(rng() % 3);
        }
        ASSERT_EQ(KVTOFlicPutNext(w, px.data(), pal.data()), 1u);
        expected.insert(expected.end(), px.begin(), px.end());
    }
    ASSERT_GT(KVTOFlicClose(w), 0u);
    std::string report;
    const auto decoded = pil_frames(name, dir.file("frames.raw"), report);
    // The PIL report is shown when the frame data has the wrong length.
    ASSERT_EQ(decoded.size(), expected.size()) << report;
    const auto diff = std::mismatch(decoded.begin(), decoded.end(), expected.begin());
    EXPECT_TRUE(diff.first == decoded.end())
        << "PIL decodes frame " << (diff.first - decoded.begin()) / (c.width * c.height)
        << " differently at pixel " << (diff.first - decoded.begin()) % (c.width * c.height);
}

// The frame period: a precise period (negative code, 1/100000 s) keeps its
// value in the creator field and its milliseconds in the speed field.
TEST(FlicHeader, PeriodCodes) {
    struct Case {
        int32_t code, speed, creator;
        uint16_t aspect_x, aspect_y;
        uint32_t width, height;
    };
    // Each case is code, expected speed, expected creator, aspect and size: -6666 stores -66 ms
    // and -6666; 50 stores 50 and 0; -99 stores speed 0 and creator -99; 320x200 must get aspect
    // 6:5, 16x8 gets 1:1.
    const Case cases[] = {
        {-6666, -66, -6666, 1, 1, 16, 8}, {50, 50, 0, 1, 1, 16, 8}, {-99, 0, -99, 6, 5, 320, 200}};
    ScratchDir dir;
    for (const Case& c : cases) {
        const std::string name = dir.file("p.flc");
        FlicWriter* w = KVTOFlicCreate(name.c_str(), c.width, c.height, c.code);
        ASSERT_NE(w, nullptr);
        const std::vector<uint8_t> px(size_t{c.width} * c.height, 3);
        EXPECT_EQ(KVTOFlicPutNext(w, px.data(), test_palette().data()), 1u);
        KVTOFlicClose(w);
        const auto b = read_all(name);
        // The speed field sits at offset 16, the creator field at 26 and the aspect pair at 38 and
        // 40.
        EXPECT_EQ(static_cast<int32_t>(u32(b, 16)), c.speed) << c.code;
        EXPECT_EQ(static_cast<int32_t>(u32(b, 26)), c.creator) << c.code;
        EXPECT_EQ(u16(b, 38), c.aspect_x);
        EXPECT_EQ(u16(b, 40), c.aspect_y);
    }
}

TEST(FlicWriterCreate, RefusesOddWidthAndAddsExtension) {
    ScratchDir dir;
    // A width of 15 is refused because it is odd.
    EXPECT_EQ(KVTOFlicCreate(dir.file("odd.flc").c_str(), 15, 8, 50), nullptr);
    // A name without extension gets ".flc" appended.
    FlicWriter* w = KVTOFlicCreate(dir.file("plain").c_str(), 16, 8, 50);
    ASSERT_NE(w, nullptr);
    const std::vector<uint8_t> px(16 * 8, 1);
    EXPECT_EQ(KVTOFlicPutNext(w, px.data(), test_palette().data()), 1u);
    // More than 128 bytes means the header plus at least one frame were written.
    EXPECT_GT(KVTOFlicClose(w), 128u);
    EXPECT_TRUE(fs::exists(dir.file("plain.flc")));
    // No temporary file is left behind after close.
    EXPECT_FALSE(fs::exists(dir.file("plain.flc.tmp")));
}

// Through the output writer: 8-bit frames to a name without extension make a
// flic 4-aligned in width, at the frame source's rate.
TEST(FlicOutput, EightBitFramesWithoutExtension) {
    ScratchDir dir;
    const std::string name = dir.file("movie");
    // Three frames at rate 15/1, 13 by 7 pixels with source rows 16 bytes apart, colour mode 1 for
    // palette frames.
    OutputWriter* w = OGFileCreate(nullptr, name.c_str(), 3, 15, 1, 13, 7, 16, nullptr, OGFILE_OVERWRITE, 1);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->kind, OUTPUT_FLC);
    const auto pal = test_palette();
    std::vector<uint8_t> expected;
    for (uint32_t f = 0; f < 3; ++f) {
        const auto px = index_frame(13, 7, 16, f);
        OGFilePut(w, px.data(), pal.data());
        // The stored width is 13 rounded up to the multiple of 4, 16, and the three extra columns
        // must be 0, not the source's padding bytes.
        std::vector<uint8_t> padded(16 * 7, 0);
        for (uint32_t y = 0; y < 7; ++y) std::copy_n(&px[y * 16], 13, &padded[y * 16]);
        expected.insert(expected.end(), padded.begin(), padded.end());
    }
    EXPECT_EQ(w->error, 0u);
    const uint64_t size = OGFileClose(w);
    EXPECT_EQ(size, fs::file_size(name + ".flc"));
    const auto b = read_all(name + ".flc");
    // Rate 15/1 becomes the precise code -6666: 100000 / 15 = 6666.67, cut to 6666.
    EXPECT_EQ(static_cast<int32_t>(u32(b, 26)), -6666);
    std::string report;
    EXPECT_TRUE(pil_frames(name + ".flc", dir.file("f.rgb"), report) == expected);
    // PIL sees the padded width of 16.
    EXPECT_EQ(report, "3 16 7 " + palette_sum(pal) + "\n");
}

}  // namespace
