// Round trips through the encoder session: every frame the reader decodes from
// a compressed file equals, sample for sample, the reconstruction the encoder
// kept for that frame (colour, alpha, grayscale, odd sizes, every scaling code).
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "kvt_reader.h"
#include "orvomake.h"
#include "tests/support/recon_capture.h"
#include "tests/support/test_env.h"

namespace {

// Builds a w×h picture of packed 32-bit pixels with no row padding. Blue follows x, green follows
// y and red follows x*y, each shifted by the frame number so that consecutive frames differ. The
// top byte comes from rng, so the alpha cases see varied alpha.
std::vector<uint32_t> picture(uint32_t w, uint32_t h, uint32_t frame, std::mt19937& rng) {
    std::vector<uint32_t> px(size_t{w} * h);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t b = (x * 7 + frame * 5) & 255, g = (y * 11 + frame * 3) & 255,
                           r = (x * y + frame) & 255;
            // Only the top byte of the random word is kept, and each channel is masked to 0–255,
            // so the three shifted channels and alpha never overlap.
            px[y * w + x] = (rng() & 0xFF000000u) | r << 16 | g << 8 | b;
        }
    }
    return px;
}

TEST(RoundTrip, DecodedFramesEqualTheEncodersReconstruction) {
    struct Case {
        const char* name;
        uint32_t width, height, option, key_interval, frames;
    };
    // The scaling mode is option % 100, and the reader must report it in flags bits 28–30. The
    // cases then differ only in the higher digits of option.
    const Case cases[] = {
        {"colour, odd size", 37, 23, 0, 3, 7},
        {"alpha", 24, 16, 1000, 0, 5},
        {"grayscale", 41, 9, 100, 2, 5},
        {"grayscale with alpha", 16, 30, 1100, 0, 4},
        {"height doubled", 20, 12, 1, 0, 3},
        {"height interlaced", 20, 12, 2, 0, 3},
        {"width doubled", 20, 12, 3, 0, 3},
        {"both doubled", 20, 12, 4, 0, 3},
        {"width doubled, interlaced", 20, 12, 5, 0, 3},
    };
    fwtest::ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fwtest::ReconCapture recon;
        const std::string path = dir.file("round.orv");
        // The stride is width*4 bytes, matching the packed rows that picture() returns. recon has
        // to collect one reconstruction per frame while the session runs, as the size check after
        // close requires.
        OrvoMakeSession* s =
            OrvoMake(path.c_str(), static_cast<int32_t>(c.width * 4), c.width, c.height, c.frames,
                     c.key_interval, c.option, 25, 1, 0, nullptr, 2, fwtest::ReconCapture::progress);
        ASSERT_NE(s, nullptr);
        // The seed comes from the case, so each case gets its own alpha bytes and they repeat on
        // every run.
        std::mt19937 rng(c.width * 100 + c.option);
        for (uint32_t f = 0; f < c.frames; ++f) {
            const std::vector<uint32_t> px = picture(c.width, c.height, f, rng);
            OrvoMakePutVideo(s, 4000, 8000, f == 0, px.data());
        }
        // A zero result from close counts as a failed encode.
        ASSERT_GT(OrvoMakeClose(s, 0), 0u);
        ASSERT_EQ(recon.frames().size(), c.frames);

        OrvoReader* r = OrvoReaderOpen(path.c_str(), 0x8104000);
        ASSERT_NE(r, nullptr) << OrvoReaderLastError();
        ASSERT_EQ(r->frames, c.frames);
        // Examples: option 1100 gives mode 0, and option 5 gives mode 5.
        const uint32_t mode = c.option % 100;
        EXPECT_EQ((r->flags >> 28) & 7, mode);
        // Modes 3–5 double the width, and modes 1, 2, 4 and 5 double the height. For example,
        // "width doubled, interlaced" (mode 5) at 20×12 opens as 40×24.
        EXPECT_EQ(r->width, c.width * (mode >= 3 ? 2 : 1));
        EXPECT_EQ(r->height, c.height * (mode == 1 || mode == 2 || mode == 4 || mode == 5 ? 2 : 1));
        // The reader is closed before the helper reopens the same path, and the helper compares
        // frames at the encoder's source size.
        OrvoReaderClose(r);
        fwtest::expect_decodes_to_reconstruction(path, recon.frames(), c.width, c.height, c.option);
    }
}

}  // namespace
