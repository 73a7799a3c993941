// Every picture size from 1 x 1 to 24 x 24, with colour gradients and with
// random pixels, compresses under a tight budget and decodes to exactly the
// encoder's reconstruction.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "orvomake.h"
#include "tests/support/recon_capture.h"
#include "tests/support/test_env.h"

namespace {

constexpr uint32_t kFrames = 10;
constexpr uint32_t kTarget = 2000;
constexpr uint32_t kMaximum = 6000;
constexpr uint32_t kPreview = 4;

// Sanitizer builds run about ten times slower: they sweep the sides around
// the 8-sample block edges only, the release build every side.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kLightSweep = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kLightSweep = true;
#else
constexpr bool kLightSweep = false;
#endif
#else
constexpr bool kLightSweep = false;
#endif

std::vector<uint32_t> sides() {
    if (kLightSweep) return {1, 2, 7, 8, 9, 15, 16, 17, 23, 24};
    std::vector<uint32_t> all;
    for (uint32_t s = 1; s <= 24; ++s) all.push_back(s);
    return all;
}

// Frame k of a clip of colour gradients that move a little from frame to frame.
std::vector<uint32_t> gradient_frame(uint32_t w, uint32_t h, uint32_t k) {
    std::vector<uint32_t> px(size_t{w} * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t r = (x * 7 + k * 5) & 255, g = (y * 13 + k * 3) & 255, b = ((x ^ y) * 3 + k) & 255;
            px[size_t{y} * w + x] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    return px;
}

std::vector<uint32_t> random_frame(uint32_t w, uint32_t h, std::mt19937& rng) {
    std::vector<uint32_t> px(size_t{w} * h);
    for (uint32_t& p : px) p = rng();
    return px;
}

struct Messages {
    static inline std::vector<std::string> seen;
    static int32_t callback(int32_t kind, OrvoMakeSession* s, const char* text) {
        if (kind == ORVOMAKE_MESSAGE) seen.emplace_back(text ? text : "");
        return fwtest::ReconCapture::progress(kind, s, text);
    }
};

enum class Content { kGradients, kRandom };

// Encodes a clip of every size; each must be written without a message and
// decode to the reconstruction.
void sweep(Content content) {
    fwtest::ScratchDir dir(fwtest::memory_temp_folder());
    const std::string path = dir.file("small.orv");
    std::mt19937 rng(1234);
    std::vector<std::string> failed;
    // One processor: worker threads for planes this small cost more than
    // they save.
    const int32_t processors = OrvoMakeSetMaxCPUs(1);
    for (uint32_t h : sides()) {
        for (uint32_t w : sides()) {
            const std::string size = std::to_string(w) + "x" + std::to_string(h);
            SCOPED_TRACE(size);
            fwtest::ReconCapture recon;
            Messages::seen.clear();
            OrvoMakeSession* s = OrvoMake(path.c_str(), static_cast<int32_t>(w * 4), w, h, kFrames, 0, 0, 60,
                                          2, 0, nullptr, kPreview, Messages::callback);
            ASSERT_NE(s, nullptr);
            for (uint32_t k = 0; k < kFrames; ++k) {
                const std::vector<uint32_t> px =
                    content == Content::kGradients ? gradient_frame(w, h, k) : random_frame(w, h, rng);
                OrvoMakePutVideo(s, kTarget, kMaximum, k == 0, px.data());
            }
            if (OrvoMakeClose(s, 0) == 0) {
                failed.push_back(size + (Messages::seen.empty() ? "" : " (" + Messages::seen.front() + ")"));
                continue;
            }
            EXPECT_TRUE(Messages::seen.empty());
            fwtest::expect_decodes_to_reconstruction(path, recon.frames(), w, h, 0);
        }
    }
    OrvoMakeSetMaxCPUs(processors);
    EXPECT_TRUE(failed.empty()) << failed.size() << " sizes failed, first: " << failed.front();
}

TEST(SmallPictures, GradientsOfEverySizeUpTo24) { sweep(Content::kGradients); }

TEST(SmallPictures, RandomPixelsOfEverySizeUpTo24) { sweep(Content::kRandom); }

}  // namespace
