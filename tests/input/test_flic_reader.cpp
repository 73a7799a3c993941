// The flic reader: header timing, each drawing chunk, palettes, the wrap to a
// black first frame, goto, damaged files, and a flic through a frame source.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <numeric>

#include "input_test_support.h"
#include "kvt_flic.h"
#include "tests/support/flic_writer.h"

namespace fwtest {
namespace {

// Deleter for FlicPtr, so each reader a test opens is closed by KVTFlicClose when the pointer goes
// out of scope, including when an ASSERT returns early.
struct FlicCloser {
    void operator()(FlicReader* r) const { KVTFlicClose(r); }
};
using FlicPtr = std::unique_ptr<FlicReader, FlicCloser>;

// Each byte is one more than the one before it: ramp(32) is 1..32 and ramp(32, 100) is 100..131,
// so every pixel of an 8 x 4 picture is distinct and a misplaced byte shows up. The values wrap in
// uint8_t past 255.
std::vector<uint8_t> ramp(size_t n, uint8_t from = 1) {
    std::vector<uint8_t> v(n);
    std::iota(v.begin(), v.end(), from);
    return v;
}

// Builds a chunk of any type from hand-written bytes, for the delta chunks the writer helpers
// don't build.
FlicChunk raw_chunk(uint16_t type, std::vector<uint8_t> data) {
    FlicChunk c;
    c.type = type;
    c.data = std::move(data);
    return c;
}

class FlicReaderTest : public ::testing::Test {
protected:
    // Every call rewrites the same path_, then opens it. The result is a null FlicPtr when the
    // reader refuses the file.
    FlicPtr open(const FlicFile& f) {
        write_flic(path_, f);
        return FlicPtr(KVTFlicOpen(path_.c_str()));
    }
    // The width x height pixels of the padded picture.
    static std::vector<uint8_t> visible(const FlicReader& r, const std::vector<uint8_t>& picture) {
        std::vector<uint8_t> out;
        // Row y starts at y * pitch. Only its first width bytes are kept, so the pad columns and
        // the rows from height up to padded_height are dropped. With pitch 8 and width 5, row 1
        // takes bytes 8..12.
        for (uint32_t y = 0; y < r.height; ++y)
            out.insert(out.end(), picture.begin() + y * r.pitch, picture.begin() + y * r.pitch + r.width);
        return out;
    }
    // Sized pitch x padded_height, with the size_t widening the product before it is taken. The
    // 0xEE fill makes any byte the reader leaves unwritten stand out.
    static std::vector<uint8_t> picture_for(const FlicReader& r) {
        return std::vector<uint8_t>(size_t{r.pitch} * r.padded_height, 0xEE);
    }
    // Declared before path_, because members are built in declaration order and path_ is made with
    // dir_.file.
    ScratchDir dir_;
    std::string path_ = dir_.file("clip.flc");
};

TEST_F(FlicReaderTest, PeriodFromTheHeader) {
    struct Case {
        const char* what;
        bool fli;
        uint32_t speed;
        int32_t creator;
        int32_t period;
    } cases[] = {
        {"FLC speed 0: 5 frames per second", false, 0, 0, -20000},
        {"FLC speed 40 ms", false, 40, 0, -4000},
        {"FLC written at 15 frames per second", false, static_cast<uint32_t>(-66), -6666, -6666},
        {"the same with its creator cleared", false, static_cast<uint32_t>(-66), 0, -20000},
        {"FLC speed above 30000", false, 30001, 0, -20000},
        {"creator that does not match the speed", false, 50, -6666, -5000},
        {"FLI speed 5 (1/70 s)", true, 5, 0, -7142},
        {"FLI speed 0", true, 0, 0, -20000},
    };
    // The expected periods are negative counts of 1/100000 s: 40 ms gives -4000, and FLI speed 5
    // at 1/70 s gives 5 x 100000 / 70 = 7142.8, kept as -7142. The creator is only used in the
    // case where it agrees with the speed. A mismatched creator gives way to speed 50 (-5000). A
    // speed of 0, or one above 30000, falls back to -20000.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FlicFile f;
        // The comma operator sets all three header fields in one statement.
        f.fli = c.fli, f.speed = c.speed, f.creator = c.creator;
        f.frames = {{flic_black()}};
        auto r = open(f);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->period, c.period);
    }
}

TEST_F(FlicReaderTest, RefusesWhatItDoesNotPlay) {
    FlicFile good{};
    good.frames = {{flic_black()}};
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
    } cases[] = {
        {"other magic", [](auto& b) { b[5] = 0x12; }},
        {"FLC of 16-bit depth", [](auto& b) { b[12] = 16; }},
        {"width 8193", [](auto& b) { b[8] = 0x01, b[9] = 0x20; }},
        {"height 0", [](auto& b) { b[10] = 0, b[11] = 0; }},
        {"no frames", [](auto& b) { b[6] = 0, b[7] = 0; }},
        {"frame 1 beyond the file", [](auto& b) { b[82] = 0x10; }},
        {"shorter than the header", [](auto& b) { b.resize(100); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case damages a fresh copy of the good file's bytes, so exactly one thing is wrong
        // per case. The width bytes 0x01, 0x20 are little-endian 0x2001 = 8193.
        auto bytes = flic_bytes(good);
        c.damage(bytes);
        write_bytes(path_, std::string(bytes.begin(), bytes.end()));
        // The FlicPtr temporary is compared with nullptr. If the open wrongly succeeds, it is
        // still closed.
        EXPECT_EQ(FlicPtr(KVTFlicOpen(path_.c_str())), nullptr);
    }
    // A null reader gives 0 from both calls instead of being dereferenced.
    EXPECT_EQ(KVTFlicGetNext(nullptr, nullptr), 0);
    EXPECT_EQ(KVTFlicGoto(nullptr, 1, nullptr), 0);
}

TEST_F(FlicReaderTest, NameWithoutExtensionTriesFlcThenFli) {
    FlicFile f;
    f.fli = true;
    f.frames = {{flic_black()}};
    // Only anim.fli exists. Opening plain "anim" must fall through to the .fli name, and GetName
    // writes that resolved path into the caller's buffer and returns it.
    write_flic(dir_.file("anim.fli"), f);
    FlicPtr r(KVTFlicOpen(dir_.file("anim").c_str()));
    ASSERT_TRUE(r);
    char name[256];
    EXPECT_EQ(std::string(KVTFlicGetName(r.get(), name)), dir_.file("anim.fli"));
}

TEST_F(FlicReaderTest, SixtyFourLevelColoursAreWidened) {
    FlicFile f{};
    f.frames = {{flic_colours(true, 10, {63, 32, 0, 1, 16, 62})}};
    auto r = open(f);
    ASSERT_TRUE(r);
    auto pic = picture_for(*r);
    EXPECT_EQ(KVTFlicGetNext(r.get(), pic.data()), 2);
    const uint8_t* pal = KVTFlicGetPalette(r.get());
    // Colours start at index 10, so their bytes are palette[30..35]. Each 0..63 value comes out as
    // v x 255 / 63 rounded to nearest: 32 gives 129.5, which rounds to 130, and 16 gives 64.76,
    // which rounds to 65.
    EXPECT_EQ(std::vector<uint8_t>(pal + 30, pal + 36), (std::vector<uint8_t>{255, 130, 0, 4, 65, 251}));
    // Entries before the first index the chunk names keep 0.
    EXPECT_EQ(pal[0], 0);
}

// Each drawing chunk over a picture that frame 1 filled with 1..32 (8 x 4).
TEST_F(FlicReaderTest, DrawingChunks) {
    const auto base = ramp(32);
    struct Case {
        const char* what;
        FlicChunk chunk;
        std::vector<std::pair<int, uint8_t>> changed;  // pixel index, new value
    };
    // Pixel index is line x 8 + column. The byte delta lands at 1 x 8 + 2 = 10. The run starts at
    // 3 x 8 + 4 = 28, and its count byte 0xFC gives four copies. In the word delta the packets
    // land at 8 + 2 = 10 and at 16, and the last-pixel word puts 0x55 at 2 x 8 + 7 = 23.
    const std::vector<Case> cases = {
        {"black", flic_black(), {}},
        // first line 1, one line: one packet skipping 2 columns, 3 literal bytes.
        {"byte delta", raw_chunk(12, {1, 0, 1, 0, 1, 2, 3, 70, 71, 72}), {{10, 70}, {11, 71}, {12, 72}}},
        // byte delta with a run of 4 bytes of 9 on line 3 from column 4.
        {"byte delta run", raw_chunk(12, {3, 0, 1, 0, 1, 4, 0xFC, 9}), {{28, 9}, {29, 9}, {30, 9}, {31, 9}}},
        // word delta: 2 lines; line 0: skip 1 line, 1 packet: column 2, 1 literal
        // word; line 1 (picture line 2): last pixel 0x55, 1 packet: column 0,
        // a word repeated twice.
        {"word delta",
         raw_chunk(7, {2, 0, 0xFF, 0xFF, 1, 0, 2, 1, 40, 41, 0x55, 0x80, 1, 0, 0, 0xFE, 7, 8}),
         {{10, 40}, {11, 41}, {16, 7}, {17, 8}, {18, 7}, {19, 8}, {23, 0x55}}},
        {"copy", flic_copy(ramp(32, 100)), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FlicFile f{};
        f.frames = {{flic_byte_run(8, 4, base)}, {c.chunk}};
        auto r = open(f);
        ASSERT_TRUE(r);
        auto pic = picture_for(*r);
        // Frame 1 is a byte-run of the whole ramp, so the second chunk is always applied over a
        // known picture.
        EXPECT_EQ(KVTFlicGetNext(r.get(), pic.data()), 1);
        EXPECT_EQ(visible(*r, pic), base);
        EXPECT_EQ(KVTFlicGetNext(r.get(), pic.data()), 1);
        std::vector<uint8_t> want = base;
        // The black (13) and copy (16) chunks replace the whole picture. The delta chunks only
        // change the listed pixels.
        if (c.chunk.type == 13) want.assign(32, 0);
        if (c.chunk.type == 16) want = ramp(32, 100);
        for (auto [i, v] : c.changed) want[static_cast<size_t>(i)] = v;
        EXPECT_EQ(visible(*r, pic), want);
        // frame_size covers the frame's one chunk: its 6-byte header plus its data.
        EXPECT_EQ(r->frame_size, c.chunk.data.size() + 6);
    }
}

TEST_F(FlicReaderTest, PadsAreClearedAndTheWrapStartsFromBlack) {
    FlicFile f;
    f.width = 5, f.height = 3;
    // Frame 1 draws only its first line; frame 2 the whole picture.
    f.frames = {{raw_chunk(12, {0, 0, 1, 0, 1, 0, 2, 9, 9})}, {flic_copy(std::vector<uint8_t>(15, 4))}};
    auto r = open(f);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->pitch, 8u);
    EXPECT_EQ(r->padded_height, 4u);
    auto pic = picture_for(*r);
    KVTFlicGetNext(r.get(), pic.data());
    std::vector<uint8_t> want(32, 0);
    want[0] = want[1] = 9;
    // The whole padded buffer is compared, so pad columns 5..7 and padded row 3 must be 0, not the
    // 0xEE fill. The reader clears them before drawing frame 1.
    EXPECT_EQ(pic, want);
    KVTFlicGetNext(r.get(), pic.data());
    EXPECT_EQ(r->frame_index, 2u);
    // Past the last frame: frame 1 again, over a black picture.
    KVTFlicGetNext(r.get(), pic.data());
    EXPECT_EQ(r->frame_index, 1u);
    // Frame 2 filled every visible pixel with 4. Matching want again shows the picture was blacked
    // out before frame 1 was replayed, not drawn over frame 2.
    EXPECT_EQ(pic, want);
}

TEST_F(FlicReaderTest, GotoDecodesUpToTheFrameAndZeroOnlyRewinds) {
    FlicFile f{};
    f.frames = {{flic_colours(false, 0, {1, 2, 3})}, {flic_copy(ramp(32))}, {flic_copy(ramp(32, 50))}};
    auto r = open(f);
    ASSERT_TRUE(r);
    auto pic = picture_for(*r);
    // Decodes frames 1 and 2. Here 2 comes back when a decoded frame held a colour chunk (frame
    // 1), and 1 otherwise.
    EXPECT_EQ(KVTFlicGoto(r.get(), 2, pic.data()), 2);
    EXPECT_EQ(r->frame_index, 2u);
    EXPECT_EQ(visible(*r, pic), ramp(32));
    EXPECT_EQ(KVTFlicGoto(r.get(), 9, pic.data()), 1);  // limited to the frame count
    EXPECT_EQ(r->frame_index, 3u);
    const auto before = pic;
    // Goto 0 only resets frame_index and leaves the picture as it was.
    EXPECT_EQ(KVTFlicGoto(r.get(), 0, pic.data()), 1);
    EXPECT_EQ(r->frame_index, 0u);
    EXPECT_EQ(pic, before);
    // Backwards: rewinds and decodes frame 1 again.
    KVTFlicGoto(r.get(), 3, pic.data());
    EXPECT_EQ(KVTFlicGoto(r.get(), 1, pic.data()), 2);
    EXPECT_EQ(r->frame_index, 1u);
}

TEST_F(FlicReaderTest, DamagedFramesNeverReachOutside) {
    FlicFile f{};
    f.frames = {{flic_copy(ramp(32))}, {flic_copy(ramp(32, 60))}};
    auto bytes = flic_bytes(f);
    // Frame 2 starts after the 128-byte file header, frame 1's 16-byte frame header, its 6-byte
    // chunk header and 32 pixels: 182.
    const size_t frame2 = 128 + 16 + 6 + 32;
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        uint32_t index_after_two;
    } cases[] = {
        // The body claims more than the file holds: nothing drawn, the index advances.
        {"frame larger than the file", [&](auto& b) { b[frame2 + 2] = 0x10; }, 2},
        {"chunk larger than the frame", [&](auto& b) { b[frame2 + 16 + 2] = 0x10; }, 2},
        {"chunk shorter than its header", [&](auto& b) { b[frame2 + 16] = 3; }, 2},
        {"frame size below 16", [&](auto& b) { b[frame2] = 2; }, 2},
        {"file cut inside frame 2's header", [&](auto& b) { b.resize(frame2 + 8); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto b = bytes;
        c.damage(b);
        write_bytes(path_, std::string(b.begin(), b.end()));
        FlicPtr r(KVTFlicOpen(path_.c_str()));
        ASSERT_TRUE(r);
        auto pic = picture_for(*r);
        EXPECT_EQ(KVTFlicGetNext(r.get(), pic.data()), 1);
        EXPECT_EQ(KVTFlicGetNext(r.get(), pic.data()), 1);
        // Only the cut file stops the index at 1. In the other cases the damaged frame is skipped,
        // but it still counts.
        EXPECT_EQ(r->frame_index, c.index_after_two);
        // Five more reads run into the damaged frame again across wraps. They only have to return
        // without reaching outside the file or picture.
        for (int k = 0; k < 5; ++k) KVTFlicGetNext(r.get(), pic.data());
    }
}

TEST(FlicSource, DeliversFramesWithThePalette) {
    ScratchDir dir;
    FlicFile f;
    // The speed -66 and creator -6666 pair gives a 6666 period, as in the header cases.
    f.width = 4, f.height = 2, f.speed = static_cast<uint32_t>(-66), f.creator = -6666;
    // Frame 1 sets colours 1 and 2 and draws with them. Frame 2 only changes colour 2, so the
    // delivered frame 2 is frame 1's picture under the new palette.
    f.frames = {{flic_colours(false, 1, {10, 20, 30, 40, 50, 60}), flic_copy({1, 2, 1, 2, 2, 1, 2, 1})},
                {flic_colours(false, 2, {70, 80, 90})}};
    write_flic(dir.file("anim.flc"), f);
    FrameSource* fs = GFileOpen(dir.file("anim").c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 256, 0,
                                0, 0, nullptr, nullptr, nullptr);
    ASSERT_NE(fs, nullptr);
    EXPECT_EQ(fs->kind, uint32_t{FRAME_SOURCE_FLIC});
    EXPECT_STREQ(fs->type_name, "Flic");
    EXPECT_EQ(std::string(fs->file_name), dir.file("anim.flc"));
    // The source rate equals 100000 / 6666 frames per second, with any reduction of the fraction
    // allowed.
    EXPECT_EQ(fs->source_num * 6666ull, fs->source_den * 100000ull);
    EXPECT_EQ(fs->frame_count, 1u);  // the range starts at frame 2
    ASSERT_EQ(GFileGet(fs, 0, 0, 0, 100, 1.0f, 0), 1);
    const auto* px = reinterpret_cast<const uint32_t*>(fs->output);
    // These colours were given as 256-level values, so they come out unwidened, packed as red <<
    // 16 | green << 8 | blue: 10, 20, 30 is 0x0A141E.
    EXPECT_EQ(px[0], 0x0A141Eu);
    EXPECT_EQ(px[1], 0x46505Au);
    GFileClose(fs);
}

}  // namespace
}  // namespace fwtest
