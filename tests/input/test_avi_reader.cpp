// The AVI reader through a frame source: every uncompressed depth in both row
// orders, RLE8 key and delta frames, Motion JPEG against ImageMagick's decode,
// the four ways of finding frames (idx1 relative and absolute, OpenDML, none),
// an OpenDML file over 1 GiB, sound streams and damaged files.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "input_test_support.h"
#include "tests/support/avi_writer.h"

namespace fwtest {
namespace {

constexpr uint32_t W = 3, H = 2;
const std::string kAviCrashWarning =
    "Windows crashed while reading this AVI file (possibly corrupted)!!\n\nThe Framewright will attempt to "
    "work "
    "around the crash.";

// The reference picture of frame k: 0x00RRGGBB per pixel, top row first.
uint32_t ref_pixel(uint32_t k, uint32_t x, uint32_t y) {
    return ((40 * x + 8 * k + 16) << 16) | ((100 + 50 * y) << 8) | (200 - 30 * x - 10 * k);
}

// The stored rows of frame k at `bits` per pixel (bottom-up unless top_down),
// each row padded to 4 bytes. 8-bit frames index the colour table below.
std::vector<uint8_t> stored_frame(uint32_t k, uint16_t bits, bool top_down) {
    const size_t stride = ((W * bits + 31) / 32) * 4;
    std::vector<uint8_t> out(stride * H, 0);
    for (uint32_t r = 0; r < H; ++r) {
        const uint32_t y = top_down ? r : H - 1 - r;
        uint8_t* row = &out[r * stride];
        for (uint32_t x = 0; x < W; ++x) {
            const uint32_t p = ref_pixel(k, x, y);
            const uint8_t b = p & 255, g = (p >> 8) & 255, rr = (p >> 16) & 255;
            switch (bits) {
                case 8:
                    row[x] = static_cast<uint8_t>(y * W + x);
                    break;
                case 16: {
                    const uint32_t v = ((rr >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
                    row[x * 2] = v & 255, row[x * 2 + 1] = static_cast<uint8_t>(v >> 8);
                    break;
                }
                case 24:
                    row[x * 3] = b, row[x * 3 + 1] = g, row[x * 3 + 2] = rr;
                    break;
                case 32:
                    row[x * 4] = b, row[x * 4 + 1] = g, row[x * 4 + 2] = rr, row[x * 4 + 3] = 0x77;
                    break;
            }
        }
    }
    return out;
}

uint32_t expected(uint32_t k, uint32_t x, uint32_t y, uint16_t bits) {
    const uint32_t p = ref_pixel(bits == 8 ? 0 : k, x, y);
    return bits == 16 ? p & 0xF8F8F8 : p;
}

uint32_t pixel(const FrameSource& fs, uint32_t x, uint32_t y) {
    return reinterpret_cast<const uint32_t*>(fs.output + size_t{y} * fs.output_pitch)[x];
}

AviVideoSpec rgb_clip(uint16_t bits, bool top_down, uint32_t frames = 3) {
    AviVideoSpec v;
    v.width = W, v.height = top_down ? -int32_t{H} : int32_t{H}, v.bits = bits;
    for (uint32_t k = 0; k < frames; ++k) v.frames.push_back(stored_frame(k, bits, top_down));
    if (bits == 8) {
        // Entry y * W + x holds the colour of frame 0's pixel (x, y).
        for (uint32_t i = 0; i < 256; ++i) {
            const uint32_t p = i < W * H ? ref_pixel(0, i % W, i / W) : 0;
            v.colours.insert(v.colours.end(), {uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16), 0});
        }
    }
    return v;
}

class AviReaderTest : public ::testing::Test {
protected:
    void SetUp() override { messages().clear(); }
    ScratchDir dir_;
    std::string path_ = dir_.file("clip.avi");
};

TEST_F(AviReaderTest, UncompressedDepthsInBothRowOrders) {
    for (uint16_t bits : {8, 16, 24, 32}) {
        for (bool top_down : {false, true}) {
            SCOPED_TRACE(std::to_string(bits) + (top_down ? " top-down" : " bottom-up"));
            write_avi(path_, rgb_clip(bits, top_down));
            Source fs(open_plain(path_));
            ASSERT_TRUE(fs) << all_messages();
            EXPECT_EQ(fs->kind, uint32_t{FRAME_SOURCE_AVI});
            EXPECT_STREQ(fs->type_name, "AVI");
            EXPECT_EQ(fs->depth, bits);
            EXPECT_EQ(fs->frame_count, 3u);
            EXPECT_EQ(fs->source_width, W);
            EXPECT_EQ(fs->source_height, H);
            for (uint32_t k = 0; k < 3; ++k) {
                ASSERT_EQ(get(fs.get()), 1);
                for (uint32_t y = 0; y < H; ++y)
                    for (uint32_t x = 0; x < W; ++x)
                        EXPECT_EQ(pixel(*fs, x, y), expected(k, x, y, bits)) << k;
            }
        }
    }
}

TEST_F(AviReaderTest, EveryWayOfFindingTheFrames) {
    for (AviIndex index : {AviIndex::idx1, AviIndex::idx1_absolute, AviIndex::odml, AviIndex::none}) {
        SCOPED_TRACE(static_cast<int>(index));
        AviSoundSpec sound;
        sound.chunks.assign(3, std::vector<uint8_t>(1066, 0));  // 533 samples of 16-bit mono a frame
        write_avi(path_, rgb_clip(24, false), &sound, {index, 0});
        // From frame 2 on: the reader finds frame 2 directly.
        Source fs(open_plain(path_, 0, 2));
        ASSERT_TRUE(fs) << all_messages();
        EXPECT_EQ(fs->frame_count, 2u);
        EXPECT_EQ(fs->has_sound, 1u);
        EXPECT_EQ(fs->source_num * 1, fs->source_den * 15);
        ASSERT_EQ(get(fs.get()), 1);
        EXPECT_EQ(pixel(*fs, 2, 1), expected(1, 2, 1, 24));
        EXPECT_EQ(fs->frame_data_size, 12 * 2 + 1066u);  // rows padded to 12 bytes, and the sound of a frame
    }
}

// RLE8: a key frame with a run, a literal run, an end of line and the end
// mark; then a delta frame that jumps to one pixel and changes it.
TEST_F(AviReaderTest, Rle8KeyAndDeltaFrames) {
    AviVideoSpec v = rgb_clip(8, false, 0);
    v.compression = 1;
    v.frames = {{2, 4, 1, 5, 0, 0, 0, 3, 1, 2, 3, 0, 0, 1},  // bottom: 4 4 5 / top: 1 2 3
                {0, 2, 2, 1, 1, 0, 0, 1},                    // (2, 1) from the bottom: top right = 0
                {0, 1}};
    v.key = {true, false, false};
    write_avi(path_, v);
    Source fs(open_plain(path_));
    ASSERT_TRUE(fs) << all_messages();
    EXPECT_EQ(fs->depth, 8u);
    auto colour = [](uint32_t i) { return ref_pixel(0, i % W, i / W); };
    ASSERT_EQ(get(fs.get()), 1);
    const uint32_t want0[H][W] = {{1, 2, 3}, {4, 4, 5}};
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x) EXPECT_EQ(pixel(*fs, x, y), colour(want0[y][x]));
    for (int k = 1; k < 3; ++k) {
        ASSERT_EQ(get(fs.get()), 1);
        EXPECT_EQ(pixel(*fs, 2, 0), colour(0));
        EXPECT_EQ(pixel(*fs, 0, 0), colour(1));
        EXPECT_EQ(pixel(*fs, 1, 1), colour(4));
    }
    // Starting at the delta frame decodes its key frame first.
    Source from2(open_plain(path_, 0, 2));
    ASSERT_TRUE(from2);
    ASSERT_EQ(get(from2.get()), 1);
    EXPECT_EQ(pixel(*from2, 1, 0), colour(2));
    EXPECT_EQ(pixel(*from2, 2, 0), colour(0));
}

TEST_F(AviReaderTest, MotionJpegMatchesImageMagick) {
    REQUIRE_IMAGEMAGICK();
    const std::string a = dir_.file("a.jpg"), b = dir_.file("b.jpg");
    convert({"-size", "32x16", "gradient:red-blue", "-quality", "90", a});
    convert({"-size", "32x16", "plasma:fractal", "-seed", "3", "-quality", "80", b});
    AviVideoSpec v;
    v.width = 32, v.height = 16, v.bits = 24, v.compression = avi_fourcc("MJPG");
    v.frames = {read_bytes(a), read_bytes(b)};
    write_avi(path_, v);
    Source fs(open_plain(path_));
    ASSERT_TRUE(fs) << all_messages();
    EXPECT_EQ(fs->depth, 24u);
    for (const std::string& jpg : {a, b}) {
        ASSERT_EQ(get(fs.get()), 1);
        EXPECT_EQ(delivered_rgb(*fs), magick_dump(jpg, dir_.path().string())) << jpg;
    }
}

TEST_F(AviReaderTest, OpenDmlOverOneGibibyteSeeksToItsLastFrame) {
    write_avi(path_, rgb_clip(24, false, 4), nullptr, {AviIndex::odml, (uint64_t{1} << 30) + 4096});
    ASSERT_GT(std::filesystem::file_size(path_), uint64_t{1} << 30);
    Source fs(open_plain(path_, 0, 4));
    ASSERT_TRUE(fs) << all_messages();
    EXPECT_EQ(fs->total_frames, 4u);
    ASSERT_EQ(get(fs.get()), 1);
    EXPECT_EQ(pixel(*fs, 1, 1), expected(3, 1, 1, 24));
    EXPECT_FALSE(has_message(kAviCrashWarning, MESSAGE_WARNING)) << all_messages();
}

// A frame that is not in the file repeats the picture before it, with the
// warning once; files without a usable video stream are not taken as AVI.
TEST_F(AviReaderTest, DamagedFiles) {
    AviVideoSpec v = rgb_clip(24, false);
    v.frames[1].resize(5);  // shorter than a picture
    write_avi(path_, v);
    Source fs(open_plain(path_));
    ASSERT_TRUE(fs);
    ASSERT_EQ(get(fs.get()), 1);
    ASSERT_EQ(get(fs.get()), 1);
    EXPECT_EQ(pixel(*fs, 0, 0), expected(0, 0, 0, 24));
    EXPECT_TRUE(has_message(kAviCrashWarning, MESSAGE_WARNING)) << all_messages();
    EXPECT_TRUE(has_message("Crash while reading input file...", MESSAGE_PROGRESS));
    ASSERT_EQ(get(fs.get()), 1);
    EXPECT_EQ(pixel(*fs, 0, 0), expected(2, 0, 0, 24));

    struct Case {
        const char* what;
        std::function<void(AviVideoSpec&)> change;
    } refused[] = {
        {"BI_BITFIELDS", [](AviVideoSpec& s) { s.compression = 3; }},
        {"an unknown codec", [](AviVideoSpec& s) { s.compression = avi_fourcc("ZZZZ"); }},
        {"4-bit pictures", [](AviVideoSpec& s) { s.bits = 4; }},
        {"width 20000", [](AviVideoSpec& s) { s.width = 20000; }},
        {"no frames", [](AviVideoSpec& s) { s.frames.clear(); }},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        AviVideoSpec s = rgb_clip(24, false);
        c.change(s);
        write_avi(path_, s);
        messages().clear();
        EXPECT_FALSE(Source(open_plain(path_)));
        EXPECT_TRUE(has_message("Error opening: " + path_, MESSAGE_ERROR)) << all_messages();
    }
    // Cut anywhere: the open fails or every frame is fetched.
    write_avi(path_, rgb_clip(24, false));
    const auto whole = read_bytes(path_);
    for (size_t cut = 0; cut < whole.size(); cut += 7) {
        write_bytes(path_, std::string(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));
        Source cut_fs(open_plain(path_));
        if (!cut_fs) continue;
        for (uint32_t k = 0; k < cut_fs->output_frame_count; ++k) ASSERT_EQ(get(cut_fs.get()), 1);
    }
}

}  // namespace
}  // namespace fwtest
