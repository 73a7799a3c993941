// MPEG-4 Visual (xvidcore) in AVI and MP4: clips coded by xvidcore's encoder
// at a fine quantiser come back close to their source, each frame nearer its
// own source frame than its neighbours (display order, also with B-frames),
// also from a later start frame. No decoder outside xvidcore is at hand to
// compare bit for bit, so the check is a PSNR floor.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "input_test_support.h"
#include "kvtutil/input/y4m/y4m_pixels.h"
#include "tests/support/avi_writer.h"
#include "tests/support/mp4_writer.h"
#include "tests/support/xvid_encoder.h"

namespace fwtest {
namespace {

constexpr uint32_t W = 96, H = 64, kFrames = 20;

// Frames are raw I420 held in memory; the background moves by 9 per frame and each flat chroma
// plane rises by 1, so neighbouring frames differ everywhere.
std::vector<std::vector<uint8_t>> source_frames() {
    std::vector<std::vector<uint8_t>> frames;
    for (uint32_t k = 0; k < kFrames; ++k) {
        std::vector<uint8_t> f;
        for (uint32_t y = 0; y < H; ++y)
            for (uint32_t x = 0; x < W; ++x) {
                // Unsigned wrap-around makes this one test of both bounds: for k = 0, columns 10
                // to 29 and rows 8 to 23.
                const bool square = x - 10 - 3 * k < 20 && y - 8 - k < 16;
                f.push_back(static_cast<uint8_t>(square ? 220 : (x * 5 + y * 3 + k * 9) & 255));
            }
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < W * H / 4; ++i) f.push_back(static_cast<uint8_t>(110 + c * 20 + k));
        frames.push_back(std::move(f));
    }
    return frames;
}

std::vector<uint32_t> pixels_of(const std::vector<uint8_t>& i420) {
    fw::tools::y4m::Header h;
    h.width = W, h.height = H;
    std::vector<uint32_t> out(size_t{W} * H);
    fw::tools::y4m::PixelConverter(h).convert(i420, out.data(), W);
    for (uint32_t& p : out) p &= 0xFFFFFF;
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
    // Identical pictures return 99 in place of an infinite value; otherwise the mean squared error
    // is taken over all three channels of every pixel.
    return sum == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * double(a.size()) * 3 / sum);
}

class Mpeg4Part2 : public ::testing::TestWithParam<int> {};

TEST_P(Mpeg4Part2, ComesBackCloseToItsSourceInDisplayOrder) {
    ScratchDir dir;
    const auto frames = source_frames();
    // GetParam is the number of B-frames, 0 or 2.
    const Mpeg4Clip clip = encode_mpeg4(frames, W, H, GetParam());
    ASSERT_EQ(clip.samples.size(), kFrames);
    AviVideoSpec a;
    a.width = W, a.height = H, a.bits = 24, a.compression = avi_fourcc("XVID"), a.rate = 25;
    a.frames = clip.samples, a.key = clip.key;
    write_avi(dir.file("clip.avi"), a);
    Mp4Video m;
    std::memcpy(m.codec, "mp4v", 5);
    m.width = W, m.height = H, m.units = clip.samples, m.key = clip.key;
    write_mp4(dir.file("clip.mp4"), m);
    std::vector<std::vector<uint32_t>> source;
    for (const auto& f : frames) source.push_back(pixels_of(f));
    for (const char* file : {"clip.avi", "clip.mp4"}) {
        SCOPED_TRACE(file);
        for (uint32_t start : {0u, 13u}) {
            Source fs(open_plain(dir.file(file), 0, start));
            ASSERT_TRUE(fs) << all_messages();
            if (start == 0) {
                EXPECT_EQ(fs->frame_count, kFrames);
            }
            // The start counts from 1, so start 13 is compared first with source frame 12.
            for (uint32_t k = start ? start - 1 : 0; k < kFrames; ++k) {
                ASSERT_EQ(get(fs.get()), 1);
                const auto got = delivered(*fs);
                const double own = psnr(got, source[k]);
                EXPECT_GE(own, 30.0) << "frame " << k;
                // Being nearer its own source frame than to either neighbour shows each frame
                // comes out in display order; with B-frames, a frame delivered in decode order
                // would be nearer a neighbour.
                if (k > 0) {
                    EXPECT_GT(own, psnr(got, source[k - 1])) << "frame " << k;
                }
                if (k + 1 < kFrames) {
                    EXPECT_GT(own, psnr(got, source[k + 1])) << "frame " << k;
                }
            }
        }
    }
}

// Without B-frames, and with 2.
INSTANTIATE_TEST_SUITE_P(BFrames, Mpeg4Part2, ::testing::Values(0, 2));

}  // namespace
}  // namespace fwtest
