// H.264 in AVI and MP4 through OpenH264: clips made with x264 (High profile,
// CABAC) decode to exactly x264's own reconstruction (--dump-yuv), every frame
// in display order, with and without B-frames and from a later start frame.
// With x264's default partitions and B-frames OpenH264 2.3.1 is not always
// bit-exact; that case is measured per frame and held to a PSNR floor.
#include <gtest/gtest.h>

#include <cmath>

#include "input_test_support.h"
#include "kvtutil/input/y4m/y4m_pixels.h"
#include "tests/support/avi_writer.h"
#include "tests/support/mp4_writer.h"

namespace fwtest {
namespace {

constexpr uint32_t W = 96, H = 64, kFrames = 20;

bool have_x264() {
    static const bool found = run_shell("command -v x264").status == 0;
    return found;
}

// A clip with texture and motion, so that motion search and B-frames matter.
std::string moving_clip() {
    std::string s =
        "YUV4MPEG2 W" + std::to_string(W) + " H" + std::to_string(H) + " F25:1 Ip A1:1 C420jpeg\n";
    for (uint32_t k = 0; k < kFrames; ++k) {
        s += "FRAME\n";
        for (uint32_t y = 0; y < H; ++y)
            for (uint32_t x = 0; x < W; ++x) {
                const bool square = x - 10 - 3 * k < 20 && y - 8 - k < 16;
                s += static_cast<char>(square ? 220 : (x * 7 + y * 3 + ((x ^ y) & 12) * 4 + k * 2) & 255);
            }
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t y = 0; y < H / 2; ++y)
                for (uint32_t x = 0; x < W / 2; ++x) s += static_cast<char>(96 + c * 40 + ((x + y + k) & 31));
    }
    return s;
}

// x264's Annex B stream cut into access units at its delimiters (--aud).
std::vector<std::vector<uint8_t>> access_units(const std::vector<uint8_t>& b, std::vector<bool>& key) {
    std::vector<size_t> starts;
    for (size_t i = 0; i + 4 < b.size(); ++i)
        if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1 && (b[i + 3] & 31) == 9)
            starts.push_back(i > 0 && b[i - 1] == 0 ? i - 1 : i);
    std::vector<std::vector<uint8_t>> units;
    for (size_t k = 0; k < starts.size(); ++k) {
        const size_t end = k + 1 < starts.size() ? starts[k + 1] : b.size();
        units.emplace_back(b.begin() + static_cast<std::ptrdiff_t>(starts[k]),
                           b.begin() + static_cast<std::ptrdiff_t>(end));
        bool idr = false;
        for (size_t i = starts[k]; i + 3 < end; ++i)
            if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1 && (b[i + 3] & 31) == 5) idr = true;
        key.push_back(idr);
    }
    return units;
}

// Recon frame k as the 32-bit pixels the reader makes of decoded pictures.
std::vector<uint32_t> recon_pixels(const std::vector<uint8_t>& recon, uint32_t k) {
    fw::tools::y4m::Header h;
    h.width = W, h.height = H;
    const size_t bytes = h.frame_bytes();
    std::vector<uint32_t> out(size_t{W} * H);
    fw::tools::y4m::PixelConverter(h).convert(std::span(recon).subspan(k * bytes, bytes), out.data(), W);
    for (uint32_t& p : out) p &= 0xFFFFFF;  // delivered without alpha
    return out;
}

std::vector<uint32_t> delivered(const FrameSource& fs) {
    std::vector<uint32_t> out;
    for (uint32_t y = 0; y < H; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(fs.output + size_t{y} * fs.output_pitch);
        out.insert(out.end(), row, row + W);
    }
    return out;
}

double psnr(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int s = 0; s < 24; s += 8) {
            const double d = double((a[i] >> s) & 255) - double((b[i] >> s) & 255);
            sum += d * d;
        }
    if (sum == 0) return 99.0;
    return 10 * std::log10(255.0 * 255.0 * double(a.size()) * 3 / sum);
}

struct Clip {
    std::string avi, mp4;
    std::vector<uint8_t> recon;
    // The same samples with composition offsets and an edit list, and
    // fragmented (moof/traf/trun) with them.
    std::string mp4_timed, mp4_fragmented;
};

Clip make_clip(const ScratchDir& dir, const std::string& options) {
    write_bytes(dir.file("in.y4m"), moving_clip());
    const std::string line = "x264 --quiet --profile high --aud --keyint 8 --min-keyint 8 " + options +
                             " --dump-yuv " + shell_quoted(dir.file("recon.yuv")) + " -o " +
                             shell_quoted(dir.file("clip.264")) + " " + shell_quoted(dir.file("in.y4m")) +
                             " 2>&1";
    const ToolRun r = run_shell(line);
    EXPECT_EQ(r.status, 0) << r.out;
    std::vector<bool> key;
    AviVideoSpec v;
    v.width = W, v.height = H, v.bits = 24, v.compression = avi_fourcc("H264"), v.rate = 25;
    v.frames = access_units(read_bytes(dir.file("clip.264")), key);
    v.key = key;
    EXPECT_EQ(v.frames.size(), kFrames);
    EXPECT_TRUE(!key.empty() && key[0]);
    Clip c{dir.file("clip.avi"), dir.file("clip.mp4"), read_bytes(dir.file("recon.yuv")),
           dir.file("timed.mp4"), dir.file("fragmented.mp4")};
    write_avi(c.avi, v);
    Mp4Video m;
    m.width = W, m.height = H, m.units = v.frames, m.key = key;
    write_mp4(c.mp4, m);
    // Shown one frame late (positive offsets), the edit list starting there.
    const std::vector<uint32_t> places = display_places(m.units);
    for (size_t i = 0; i < places.size(); ++i)
        m.composition.push_back(places[i] + 1 - static_cast<uint32_t>(i));
    m.edit_media_time = 1;
    write_mp4(c.mp4_timed, m);
    m.fragmented = true;
    write_mp4(c.mp4_fragmented, m);
    return c;
}

class H264ExactnessTest : public ::testing::TestWithParam<const char*> {};

TEST_P(H264ExactnessTest, DecodesToTheReconstructionInDisplayOrder) {
    if (!have_x264()) GTEST_SKIP() << "x264 is not installed";
    ScratchDir dir;
    const Clip clip = make_clip(dir, GetParam());
    for (const std::string& file : {clip.avi, clip.mp4, clip.mp4_timed, clip.mp4_fragmented}) {
        SCOPED_TRACE(file);
        Source fs(open_plain(file));
        ASSERT_TRUE(fs) << all_messages();
        EXPECT_EQ(fs->frame_count, kFrames);
        EXPECT_EQ(fs->source_num, 25 * fs->source_den);
        for (uint32_t k = 0; k < kFrames; ++k) {
            ASSERT_EQ(get(fs.get()), 1);
            ASSERT_EQ(delivered(*fs), recon_pixels(clip.recon, k)) << "frame " << k;
        }
        // From frame 12 on (inside the second group, after a B-frame run).
        Source later(open_plain(file, 0, 12));
        ASSERT_TRUE(later);
        for (uint32_t k = 11; k < kFrames; ++k) {
            ASSERT_EQ(get(later.get()), 1);
            ASSERT_EQ(delivered(*later), recon_pixels(clip.recon, k)) << "frame " << k;
        }
    }
    Source mp4(open_plain(clip.mp4));
    EXPECT_EQ(mp4->kind, uint32_t{FRAME_SOURCE_QUICKTIME});
    EXPECT_STREQ(mp4->type_name, "QuickTime");
    // The programs take it: kvtinfo names it, orvo compresses its frames.
    const ToolRun info = run_shell(tool_command("kvtinfo", {clip.mp4}));
    EXPECT_NE(info.out.find("Type: QuickTime\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Frames: 20\n"), std::string::npos) << info.out;
    const ToolRun orvo = run_shell(tool_command("orvo", {clip.mp4, dir.file("clip.orv")}));
    EXPECT_EQ(orvo.status, 0) << orvo.out;
    EXPECT_NE(run_shell(tool_command("kvtinfo", {dir.file("clip.orv")})).out.find("Frames: 20\n"),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(X264, H264ExactnessTest,
                         ::testing::Values("--bframes 0", "--bframes 3 --b-pyramid none --partitions none"));

TEST(H264Exactness, DefaultPartitionsWithBFramesStayAboveAPsnrFloor) {
    if (!have_x264()) GTEST_SKIP() << "x264 is not installed";
    ScratchDir dir;
    const Clip clip = make_clip(dir, "--bframes 3");
    Source fs(open_plain(clip.mp4));
    ASSERT_TRUE(fs) << all_messages();
    for (uint32_t k = 0; k < kFrames; ++k) {
        ASSERT_EQ(get(fs.get()), 1);
        const double db = psnr(delivered(*fs), recon_pixels(clip.recon, k));
        RecordProperty("frame_" + std::to_string(k) + "_psnr", std::to_string(db));
        // Measured here: 35 to 40 dB on the B-frames that differ, every I- and
        // P-frame exact (the differences do not drift into later frames).
        EXPECT_GE(db, 30.0) << "frame " << k;
        if (k % 8 == 0) {
            EXPECT_EQ(db, 99.0) << "key frame " << k;
        }
    }
}

}  // namespace
}  // namespace fwtest
