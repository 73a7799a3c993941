// Frame sources over raw frame files and YUV4MPEG2 clips: public fields,
// frame range, frame-rate conversion, crop window, 8-bit delivery, and the
// errors for what can't be read.
#include <unistd.h>

#include <cstring>
#include <map>
#include <thread>

#include "input_test_support.h"
#include "kvtutil/input/geometry.h"

namespace {

using namespace fwtest;

// Copies in host byte order, so the raw headers built with it are read back on the same host.
std::string u32(uint32_t v) {
    std::string s(4, '\0');
    std::memcpy(s.data(), &v, 4);
    return s;
}

// Source frame index of each delivered frame of a clip made by y4m_clip (base
// 16, step 4), learned from the clip read without conversion.
class ClipFrames : public ::testing::Test {
protected:
    // Clears messages so has_message and all_messages only see this test's output.
    void SetUp() override { messages().clear(); }
    // Reads the new clip with no conversion and maps each frame's gray level to its index. index_
    // is rebuilt on each call, so shown() must only be used on the clip made last.
    std::string clip(uint32_t frames, const std::string& rate) {
        const std::string path = dir_.file("clip" + std::to_string(frames) + ".y4m");
        write_bytes(path, y4m_clip(16, 8, frames, rate, 16, 2));
        Source plain(open_plain(path));
        EXPECT_TRUE(plain);
        index_.clear();
        for (uint32_t k = 0; k < frames; ++k) {
            EXPECT_EQ(get(plain.get()), 1);
            index_[gray_level(*plain)] = k;
        }
        return path;
    }
    // index_.at throws for a level the plain read never saw, which fails the test instead of
    // recording a wrong index.
    std::vector<uint32_t> shown(FrameSource* fs) {
        std::vector<uint32_t> out;
        for (uint32_t k = 0; k < fs->output_frame_count; ++k) {
            EXPECT_EQ(get(fs), 1);
            out.push_back(index_.at(gray_level(*fs)));
        }
        return out;
    }
    ScratchDir dir_;
    std::map<uint32_t, uint32_t> index_;
};

TEST_F(ClipFrames, Y4mOpensWithItsFields) {
    const std::string path = clip(6, "30000:1001");
    Source fs(open_plain(path));
    ASSERT_TRUE(fs) << all_messages();
    EXPECT_EQ(fs->kind, static_cast<uint32_t>(FRAME_SOURCE_Y4M));
    EXPECT_STREQ(fs->type_name, "YUV4MPEG2");
    EXPECT_STREQ(fs->file_name, path.c_str());
    EXPECT_EQ(fs->source_width, 16u);
    EXPECT_EQ(fs->source_height, 8u);
    EXPECT_EQ(fs->depth, 32u);
    EXPECT_EQ(fs->frame_count, 6u);
    EXPECT_EQ(fs->source_num, 30000u);
    EXPECT_EQ(fs->source_den, 1001u);
    EXPECT_EQ(fs->force_num, 30000u);
    EXPECT_EQ(fs->adjust_num, 30000u);
    // 1001 / 30000 s is 3336.67 in units of 1/100000 s. It is kept as -3336.
    EXPECT_EQ(fs->output_period, -3336);
    EXPECT_EQ(fs->file_size, read_bytes(path).size());
    EXPECT_EQ(shown(fs.get()), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
}

TEST_F(ClipFrames, RateConversionRepeatsOrDropsFrames) {
    struct Case {
        uint32_t frames;
        const char* rate;
        uint32_t fn, fd, an, ad;
        uint32_t out_num, out_den, output_frames;
    } cases[] = {
        {24, "24:1", 0, 0, 30, 1, 30, 1, 30},
        {30, "30:1", 0, 0, 24, 1, 24, 1, 24},
        {25, "25:1", 0, 0, 30000, 1001, 30000, 1001, 29},
        {10, "25:1", 10, 1, 30, 1, 30, 1, 30},   // forced to 10, adjusted to 30: each frame three times
        {100, "25:1", 30, 1, 15, 1, 15, 1, 50},  // forced to 30, adjusted to 15: every other frame
        {10, "25:1", 0, 0, 1, 1000, 25, 1, 10},  // no frame would be left: the force rate stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frames) + " frames at " + c.rate + " to " + std::to_string(c.an) + "/" +
                     std::to_string(c.ad));
        Source fs(open_plain(clip(c.frames, c.rate), 0, 0, 0, c.fn, c.fd, c.an, c.ad));
        ASSERT_TRUE(fs);
        EXPECT_EQ(fs->adjust_num, c.out_num);
        EXPECT_EQ(fs->adjust_den, c.out_den);
        ASSERT_EQ(fs->output_frame_count, c.output_frames);
        const std::vector<uint32_t> got = shown(fs.get());
        // Output frame k shows source frame floor(k x force / adjust).
        for (uint32_t k = 0; k < got.size(); ++k) {
            // In the case forced to 10/1 and adjusted to 30/1, k = 4 gives 4 x 10 x 1 / (1 x 30) =
            // 1, so output frames 3..5 all show source frame 1. Forced 30 and adjusted 15 gives
            // 2k, which drops every other frame.
            const uint64_t expected =
                uint64_t{k} * fs->force_num * fs->adjust_den / (uint64_t{fs->force_den} * fs->adjust_num);
            EXPECT_EQ(got[k], expected) << "output frame " << k;
        }
        // Reading output_frame_count frames must leave the source marked at its end.
        EXPECT_EQ(fs->end_reached, 1u);
    }
}

TEST_F(ClipFrames, RangesClampAndTakeMilliseconds) {
    const std::string path = clip(10, "10:1");
    struct Case {
        int32_t start, end;
        uint32_t first, count;
    } cases[] = {
        {0, 0, 0, 10}, {3, 5, 2, 3}, {50, 0, 9, 1}, {4, 2, 3, 1}, {-250, -450, 2, 3}, {0, -1, 0, 1},
    };
    // Frames start at 1, and negative values are milliseconds. At 10 fps, -250 ms is frame 2.5 and
    // -450 ms is 4.5, giving indices 2..4, a count of 3. A start past the end clamps to index 9,
    // an end before the start leaves one frame, and end 0 runs to the last frame.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end));
        Source fs(open_plain(path, 0, static_cast<uint32_t>(c.start), static_cast<uint32_t>(c.end)));
        ASSERT_TRUE(fs);
        EXPECT_EQ(fs->total_frames, 10u);
        EXPECT_EQ(fs->frame_count, c.count);
        const std::vector<uint32_t> got = shown(fs.get());
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.front(), c.first);
    }
}

TEST_F(ClipFrames, StandardInputIsReadThroughATemporaryCopy) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Stdin is saved and replaced by the pipe's read end, then restored after the open so later
    // tests read the real stdin.
    const int saved = dup(STDIN_FILENO);
    dup2(fds[0], STDIN_FILENO);
    close(fds[0]);
    // Writing from another thread lets open_plain drain the pipe while the bytes arrive, so a clip
    // larger than the pipe buffer cannot block the test.
    std::thread writer([fd = fds[1]] {
        const std::string bytes = y4m_clip(16, 8, 5, "25:1", 16, 4);
        EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        close(fd);
    });
    Source fs(open_plain("-"));
    writer.join();
    dup2(saved, STDIN_FILENO);
    close(saved);
    ASSERT_TRUE(fs) << all_messages();
    EXPECT_EQ(fs->kind, static_cast<uint32_t>(FRAME_SOURCE_Y4M));
    EXPECT_EQ(fs->frame_count, 5u);
    // The second pass reads all 5 frames again after GFileReset, which a pipe could not rewind.
    for (int pass = 0; pass < 2; ++pass) {
        for (uint32_t k = 0; k < 5; ++k) ASSERT_EQ(get(fs.get()), 1);
        GFileReset(fs.get());
    }
}

TEST(RawFrames, OpenReadPalettesAndRewind) {
    ScratchDir dir;
    messages().clear();
    // Entry i has red i and no green or blue, so each delivered red byte equals the pixel's
    // palette index.
    std::string palette(768, '\0');
    for (int i = 0; i < 256; ++i) palette[i * 3] = static_cast<char>(i);  // red ramp
    const std::string picture_a = std::string(6, '\x01') + std::string(6, '\x02');
    const std::string picture_b = std::string(12, '\x05');
    // Tag 0 carries the palette and tag 1 a 6 x 2 picture. The final tag 7 is one the reader
    // doesn't know, and it is still counted as frame 3.
    const std::string body = u32(0) + palette + u32(1) + picture_a + u32(1) + picture_b + u32(7);
    struct Case {
        int32_t period;
        uint32_t num, den;
    } cases[] = {{4000, 25, 1}, {-40, 25, 1}, {3, 100000, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.period);
        const std::string path = dir.file("clip.raw");
        // Header after the magic: frame count 3, width 6, height 2, then the period. The cases
        // give 25/1 for 4000 (units of 1/100000 s) and for -40 (milliseconds), and 100000/3 for 3.
        write_bytes(path, "RAWB" + u32(3) + u32(6) + u32(2) + u32(static_cast<uint32_t>(c.period)) + body);
        Source fs(open_plain(path));
        ASSERT_TRUE(fs) << all_messages();
        EXPECT_EQ(fs->kind, static_cast<uint32_t>(FRAME_SOURCE_RAW));
        EXPECT_STREQ(fs->type_name, "");  // raw files leave it as it is
        EXPECT_EQ(fs->depth, 8u);
        EXPECT_EQ(fs->frame_count, 3u);
        EXPECT_EQ(fs->source_num, c.num);
        EXPECT_EQ(fs->source_den, c.den);
        for (int pass = 0; pass < 2; ++pass) {
            std::vector<uint32_t> reds;
            for (int k = 0; k < 3; ++k) {
                ASSERT_EQ(get(fs.get()), 1);
                reds.push_back(fs->output[2]);
                EXPECT_EQ(fs->output[fs->output_pitch + 2], k == 0 ? 2u : 5u);  // second row
            }
            // Frame 3's unknown tag keeps frame 2's picture.
            EXPECT_EQ(reds, (std::vector<uint32_t>{1, 5, 5}));
            GFileReset(fs.get());
        }
    }
    // A damaged header or a zero period is no raw file.
    for (const std::string& bad :
         {std::string("RAWB") + u32(3), "RAWB" + u32(0) + u32(6) + u32(2) + u32(40),
          "RAWB" + u32(1) + u32(6) + u32(2) + u32(0), "RAWX" + u32(1) + u32(6) + u32(2) + u32(40),
          "RAWB" + u32(1) + u32(70000) + u32(2) + u32(40)}) {
        // The cases are: a header cut after the frame count, zero frames, a zero period, wrong
        // magic, and width 70000. Each must fail and log an error naming the path.
        const std::string path = dir.file("bad.raw");
        write_bytes(path, bad);
        messages().clear();
        EXPECT_FALSE(Source(open_plain(path)));
        EXPECT_TRUE(has_message("Error opening: " + path, MESSAGE_ERROR)) << all_messages();
    }
}

TEST(Geometry, ScaleValuesResolveAgainstTheSourceSize) {
    FrameSource fs{};
    fs.source_width = 640;
    fs.source_height = 480;
    struct Case {
        int32_t w, h;
        uint32_t flags, sw, sh;
    } cases[] = {{-1500, 0, 0, 320, 480},
                 {-3000, 0, 0, 1280, 480},
                 {-2, 0, 0, 1280, 480},
                 {-1, 240, 0, 320, 240},
                 {200, -1, 0, 200, 150},
                 {-1, -1, 0, 640, 480},
                 {0, 0, GFILE_HALVE_HEIGHT, 640, 240},
                 {1, 1, GFILE_HALVE_WIDTH | GFILE_HALVE_HEIGHT, 1, 1}};
    // fs is reused, and every call overwrites scaled_width and scaled_height. -1 on one side
    // follows the other side's ratio: 240 of 480 gives 640 / 2 = 320, and 200 of 640 gives 480 x
    // 200 / 640 = 150.
    for (const Case& c : cases) {
        fw::input::apply_scaling(fs, c.w, c.h, c.flags);
        EXPECT_EQ(fs.scaled_width, c.sw) << c.w << " x " << c.h;
        EXPECT_EQ(fs.scaled_height, c.sh) << c.w << " x " << c.h;
    }
    // A size past 32 bits stays too large instead of wrapping to a small one.
    fs.source_width = 8192;
    // 8192 times this scale does not fit in 32 bits, so the width must saturate to UINT32_MAX.
    fw::input::apply_scaling(fs, -2147483000, 0, 0);
    EXPECT_EQ(fs.scaled_width, UINT32_MAX);
}

TEST(Geometry, CropWindowAgainstThePicture) {
    struct Case {
        int32_t origin;
        uint32_t window, scaled;
        uint32_t source_origin, copy, pad;
        int32_t destination;
    } cases[] = {
        {-10, 100, 100, 0, 90, 0, -10},    // black border on the left, the last 10 columns not shown
        {-10, 120, 100, 0, 100, 10, -10},  // border and pad
        {-200, 50, 100, 0, 0, 0, -100},    // wholly before the picture
        {20, 50, 100, 20, 50, 0, 0},      {80, 50, 100, 80, 20, 30, 0},  // past the right edge
        {150, 50, 100, 150, 0, 100, 0},                                  // wholly after the picture
    };
    // In the first two cases the -origin border columns, the copied columns and the pad add up to
    // the window: 10 + 90 = 100 and 10 + 100 + 10 = 120. At origin 80, 100 - 80 = 20 columns are
    // copied and 30 are padded, making 50.
    for (const Case& c : cases) {
        const fw::input::CropAxis a = fw::input::crop_axis(c.origin, c.window, c.scaled);
        EXPECT_EQ(a.source_origin, c.source_origin) << c.origin;
        EXPECT_EQ(a.copy, c.copy) << c.origin;
        EXPECT_EQ(a.pad, c.pad) << c.origin;
        EXPECT_EQ(a.destination, c.destination) << c.origin;
    }
}

TEST_F(ClipFrames, CropWindowWithABlackBorder) {
    // Columns of the clip: a horizontal ramp, so columns are told apart.
    std::string s = "YUV4MPEG2 W16 H4 F25:1 C444\nFRAME\n";
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 16; ++x) s += static_cast<char>(40 + 10 * x);
    // The U and V planes at 0x80 leave no colour, so only the Y ramp 40 + 10x tells the columns
    // apart.
    s += std::string(2 * 16 * 4, '\x80');
    const std::string path = dir_.file("ramp.y4m");
    write_bytes(path, s);
    Source whole(open_plain(path));
    ASSERT_TRUE(whole);
    ASSERT_EQ(get(whole.get()), 1);
    Source fs(GFileOpen(path.c_str(), 0, 0, 0, 0, 0, 0, 0, -3, 1, 16, 2, 0, 0, 0, 0, 256, 0, 0, 0, nullptr,
                        nullptr, record_message));
    ASSERT_TRUE(fs);
    EXPECT_EQ(fs->output_width, 16u);
    EXPECT_EQ(fs->output_height, 2u);
    ASSERT_EQ(get(fs.get()), 1);
    const auto* out = reinterpret_cast<const uint32_t*>(fs->output);
    const auto* in = reinterpret_cast<const uint32_t*>(whole->output);
    // The crop arguments -3, 1, 16, 2 give three black columns, then source row 1 shifted right by
    // 3.
    for (uint32_t x = 0; x < 16; ++x) {
        EXPECT_EQ(out[x], x < 3 ? 0u : in[whole->output_width + x - 3]) << x;  // row 1 of the source
    }
}

TEST_F(ClipFrames, ScaledAndEightBitDeliveryOfAClip) {
    const std::string path = clip(2, "25:1");
    Source plain(open_plain(path));
    ASSERT_TRUE(plain);
    ASSERT_EQ(get(plain.get()), 1);
    const uint32_t level = gray_level(*plain);
    // A flat frame stays flat at any size.
    Source scaled(GFileOpen(path.c_str(), 0, 0, 0, 0, 0, 8, 4, 0, 0, 0, 0, 0, 0, 0, 0, 256, 0, 0, 0, nullptr,
                            nullptr, record_message));
    ASSERT_TRUE(scaled) << all_messages();
    EXPECT_EQ(scaled->output_width, 8u);
    EXPECT_EQ(scaled->output_height, 4u);
    ASSERT_EQ(get(scaled.get()), 1);
    EXPECT_EQ(delivered_rgb(*scaled), std::vector<uint8_t>(8 * 4 * 3, static_cast<uint8_t>(level)));
    // 8-bit delivery of 32-bit input computes a palette holding the level
    // (to the 6 bits per component the colours are counted in).
    Source indexed(open_plain(path, 1));
    ASSERT_TRUE(indexed) << all_messages();
    ASSERT_EQ(get(indexed.get()), 1);
    const uint8_t* c = indexed->output_palette + 3 * indexed->output[0];
    // The colours are counted at 6 bits per component, so one step spans four 8-bit levels. The
    // palette's green can therefore differ from the level by up to 3.
    EXPECT_LE(std::abs(int(c[1]) - int(level)), 3) << int(c[1]);
}

}  // namespace
