// Encoding synthetic clips through the public interface: the files come out
// close to the requested data rate, every frame decodes to exactly the
// encoder's reconstruction, and the processor count changes nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "orvomake.h"
#include "orvomake/session/pixel_convert.h"
#include "tests/frame/synthetic_clip.h"
#include "tests/session/orvo_read_back.h"
#include "tests/support/recon_capture.h"
#include "tests/support/test_env.h"

namespace {

// Bytes per frame are in `target`, and the maximum passed with it is three times that. `option` is
// the session's option code: `expect_frame_errors` reads a non-zero hundreds digit as grayscale
// and 1000 or more as alpha.
struct Clip {
    const char* name;
    uint32_t width, height, frames, target, preview, option;
};

// Encodes the clip with `processors` worker processors; returns the file
// length.
uint64_t encode(const Clip& c, const std::string& path, int32_t processors, fwtest::ReconCapture& recon) {
    // Clearing first lets one capture serve several encodes in a row, as the processor-count test
    // does.
    recon.clear();
    // The value returned here is put back after the encode, so the processor setting does not leak
    // into later tests.
    const int32_t before = OrvoMakeSetMaxCPUs(processors);
    // The stride is `width * 4` because each pixel is one 32-bit word.
    OrvoMakeSession* s =
        OrvoMake(path.c_str(), static_cast<int32_t>(c.width * 4), c.width, c.height, c.frames, 0, c.option,
                 25, 1, 0, nullptr, c.preview, fwtest::ReconCapture::progress);
    uint64_t length = 0;
    if (s) {
        for (uint32_t f = 0; f < c.frames; ++f) {
            const std::vector<uint32_t> px = fwtest::synthetic_frame(c.width, c.height, f, c.frames);
            // Key frames go at frame 0 and at `frames / 2`, the frame where `synthetic_frame`
            // switches to its second scene. For 64 frames that is frames 0 and 32.
            OrvoMakePutVideo(s, c.target, 3 * c.target, f == 0 || f == c.frames / 2, px.data());
        }
        // If `OrvoMake` fails, `length` stays 0, and the callers' `ASSERT_GT` on the length
        // reports it.
        length = OrvoMakeClose(s, 0);
    }
    OrvoMakeSetMaxCPUs(before);
    return length;
}

// The session's error of each frame is the sum over the coded planes of
// |reconstruction - source|, the source being the clip's pixels converted.
void expect_frame_errors(const Clip& c, const std::map<uint32_t, fwtest::ReconFrame>& recon) {
    // Option 1000 gives `(1000 / 100) % 10 = 0`, so colour with alpha. Option 100 gives grayscale
    // without alpha.
    const bool gray = (c.option / 100) % 10 != 0, alpha = c.option >= 1000;
    // Luma sizes round up to a multiple of 8, and chroma is half the size, rounded up, then to 8.
    // A width of 100 gives `lw` 104 and `cw` `(50 + 7) & ~7` = 56.
    const uint32_t lw = (c.width + 7) & ~7u, lh = (c.height + 7) & ~7u;
    const uint32_t cw = ((c.width + 1) / 2 + 7) & ~7u, ch = ((c.height + 1) / 2 + 7) & ~7u;
    std::vector<uint8_t> planes[4] = {
        std::vector<uint8_t>(size_t{lw} * lh), std::vector<uint8_t>(size_t{cw} * ch),
        std::vector<uint8_t>(size_t{cw} * ch), std::vector<uint8_t>(size_t{lw} * lh)};
    // Planes the session does not code get null targets, and `coded[]` below leaves them out of
    // the sum.
    fw::PlaneTargets t{planes[0].data(),
                       gray ? nullptr : planes[1].data(),
                       gray ? nullptr : planes[2].data(),
                       alpha ? planes[3].data() : nullptr,
                       lw,
                       lh,
                       cw,
                       ch};
    const bool coded[4] = {true, !gray, !gray, alpha};
    for (uint32_t f = 0; f < c.frames; ++f) {
        const std::vector<uint32_t> px = fwtest::synthetic_frame(c.width, c.height, f, c.frames);
        // The source is regenerated from the same deterministic `synthetic_frame` call the encoder
        // was fed, then converted to planes.
        fw::ConvertFrame(reinterpret_cast<const uint8_t*>(px.data()), static_cast<int32_t>(c.width * 4),
                         c.width, c.height, t);
        uint64_t error = 0;
        for (int p = 0; p < 4; ++p) {
            if (!coded[p]) continue;
            // `at` throws if the capture has no such frame. The byte difference below is taken in
            // `int`, so `abs` sees the signed value.
            const std::vector<uint8_t>& r = recon.at(f).planes[p];
            ASSERT_EQ(r.size(), planes[p].size());
            for (size_t i = 0; i < r.size(); ++i)
                error += static_cast<uint64_t>(std::abs(r[i] - planes[p][i]));
        }
        EXPECT_EQ(recon.at(f).error, error) << "frame " << f;
        EXPECT_GT(error, 0u) << "frame " << f;  // these clips are never coded losslessly
    }
}

TEST(EncodeEndToEnd, FilesMeetTheDataRateAndDecodeToTheReconstruction) {
    // Targets of 200000 and 1000000 bytes per second at 25 frames per second.
    const Clip clips[] = {
        {"320 x 240, 64 frames", 320, 240, 64, 8000, 8, 0},
        {"1280 x 720, 6 frames", 1280, 720, 6, 40000, 4, 0},
        {"176 x 144 with alpha, 24 frames", 176, 144, 24, 3000, 8, 1000},
    };
    fwtest::ScratchDir dir;
    for (const Clip& c : clips) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("clip.orv");
        fwtest::ReconCapture recon;
        const uint64_t length = encode(c, path, 2, recon);
        ASSERT_GT(length, 0u);
        // 8000 bytes a frame times 64 frames requests 512000 bytes. Within 0.15 of that, the file
        // may run from 435200 to 588800 bytes.
        const double requested = double{1.0} * c.target * c.frames;
        EXPECT_NEAR(static_cast<double>(length) / requested, 1.0, 0.15)
            << length << " bytes for " << requested;
        // Key frames where they were asked for.
        const fwtest::OrvoReadBack f = fwtest::read_orvo(path);
        ASSERT_EQ(f.frames, c.frames);
        // Bit 0 of each index entry must be set exactly on the frames that were passed as key
        // frames.
        for (uint32_t k = 0; k < c.frames; ++k)
            EXPECT_EQ((f.index[k] & 1) != 0, k == 0 || k == c.frames / 2) << k;
        fwtest::expect_decodes_to_reconstruction(path, recon.frames(), c.width, c.height, c.option);
        expect_frame_errors(c, recon.frames());
    }
}

TEST(EncodeEndToEnd, OneAndTwoProcessorsWriteTheSameFile) {
    const Clip c{"320 x 240, 24 frames", 320, 240, 24, 8000, 8, 0};
    fwtest::ScratchDir dir;
    fwtest::ReconCapture recon;
    // Reusing `recon` works because `encode` clears it. Only the two files are compared.
    ASSERT_GT(encode(c, dir.file("one.orv"), 1, recon), 0u);
    ASSERT_GT(encode(c, dir.file("two.orv"), 2, recon), 0u);
    const std::vector<uint8_t> one = fwtest::read_file(dir.file("one.orv"));
    const std::vector<uint8_t> two = fwtest::read_file(dir.file("two.orv"));
    ASSERT_EQ(one.size(), two.size());
    // The sizes are checked first, so a length mismatch is reported on its own before the
    // whole-content comparison.
    EXPECT_TRUE(one == two);
}

}  // namespace
