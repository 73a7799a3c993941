// The Zembra compressor's library side: movies made by encode_movie read back
// through the reader show exactly the pictures and palettes the encoder
// reconstructed, scene changes get a palette of their own (also when seeking
// back past them), the rate search lands near the wanted size, and lossless
// coding gives back the mapped picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>

#include "kvtutil/output/zembra/block_choice.h"
#include "kvtutil/output/zembra/movie_encoder.h"
#include "kvtutil/output/zembra/scene_palettes.h"
#include "tests/support/test_env.h"
#include "tests/zembra/zembra_test_util.h"

namespace {

using fw::zembra::EncodedMovie;
using fw::zembra::EncoderSettings;
using fw::zembra::PalettePlan;

// Frames are 64 by 48 pixels, so a picture holds 16 by 12 = 192 blocks of 4 by 4, the count
// checked in the block choice test.
constexpr uint32_t kWidth = 64, kHeight = 48;

// A clip of two scenes: warm colours with a moving disc and noise, then after
// `cut` frames cold gradients sliding sideways.
std::vector<std::vector<uint8_t>> make_clip(uint32_t frames, uint32_t cut, uint32_t height = kHeight) {
    // A fixed seed makes the clip, and so every planned palette and encoded size, the same on each
    // run; the noise drawn from it only touches the first scene's green channel.
    std::mt19937 rng(7);
    std::vector<std::vector<uint8_t>> clip;
    for (uint32_t k = 0; k < frames; ++k) {
        std::vector<uint8_t> f(size_t{kWidth} * height * 3);
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < kWidth; ++x) {
                uint8_t* p = &f[(size_t{y} * kWidth + x) * 3];
                if (k < cut) {
                    // The disc's centre starts at x = 10, y = 20 and moves 3 pixels right per
                    // frame, so in frame 2 it sits at x = 16; a squared distance below 80 gives a
                    // radius of about 9 pixels.
                    const int dx = static_cast<int>(x) - static_cast<int>(10 + 3 * k),
                              dy = static_cast<int>(y) - 20;
                    const bool disc = dx * dx + dy * dy < 80;
                    // Outside the disc, red rises 2 per column, reaching 120 + 126 = 246 at x =
                    // 63, which still fits a byte.
                    p[0] = static_cast<uint8_t>(disc ? 250 : 120 + (x * 2));
                    p[1] = static_cast<uint8_t>(disc ? 200 : 40 + y + rng() % 8);
                    p[2] = static_cast<uint8_t>(disc ? 20 : 10);
                } else {
                    // The second scene takes its red from the row, 10 to 57 for 48 rows, so it
                    // differs from the warm scene in every channel.
                    p[0] = static_cast<uint8_t>(10 + y);
                    // The mask keeps green in 0 to 127; adding 4 per frame shifts the pattern
                    // sideways from frame to frame.
                    p[1] = static_cast<uint8_t>((x * 3 + k * 4) & 0x7F);
                    p[2] = static_cast<uint8_t>(150 + ((x + 2 * k) % 100));
                }
            }
        }
        clip.push_back(std::move(f));
    }
    return clip;
}

EncoderSettings settings_for(uint32_t height = kHeight) {
    EncoderSettings s;
    s.width = kWidth;
    s.height = height;
    s.period = -4000;
    return s;
}

// EXPECT rather than ASSERT lets the calling test go on with whatever was left in out, while the
// encoder's error text is printed on failure.
EncodedMovie encode(const std::vector<std::vector<uint8_t>>& clip, const PalettePlan& plan,
                    const EncoderSettings& s, const std::string& path) {
    EncodedMovie out;
    std::string error;
    EXPECT_TRUE(fw::zembra::encode_movie(clip, plan, s, path, nullptr, out, error)) << error;
    return out;
}

// Decodes every frame in order and checks picture and palette.
void expect_reads_back(const std::string& path, const EncodedMovie& movie, const PalettePlan& plan,
                       uint32_t picture_flags) {
    fwtest::MoviePtr m = fwtest::open_movie(path);
    ASSERT_TRUE(m);
    // Pictures hold one palette index per pixel, so a 3072-byte picture divided by the width 64
    // gives 48 coded lines.
    const uint32_t coded_height = static_cast<uint32_t>(movie.pictures[0].size() / kWidth);
    const uint32_t shown = picture_flags ? coded_height * 2 : coded_height;
    ASSERT_EQ(m->height, shown);
    std::vector<uint8_t> buffer(size_t{kWidth} * shown, 0);
    // The buffer covers the whole shown picture at the origin, one byte per pixel.
    ASSERT_EQ(ZembAttachBuffer(m.get(), 0, 0, kWidth, shown, buffer.data(), 0), 1u);
    for (uint32_t k = 0; k < movie.pictures.size(); ++k) {
        // The first frame is current right after opening, so the movie only advances before each
        // later frame.
        if (k > 0) ZembAdvance(m.get());
        ASSERT_EQ(ZembDecodeFrame(m.get()), 0u) << k;
        for (uint32_t y = 0; y < coded_height; ++y) {
            const uint32_t line = picture_flags ? 2 * y : y;
            ASSERT_EQ(0, std::memcmp(&buffer[size_t{line} * kWidth], &movie.pictures[k][size_t{y} * kWidth],
                                     kWidth))
                << "frame " << k << " line " << y;
        }
        // 768 bytes are 256 palette entries of three channels; the palette in force is the one
        // planned for the frame's scene.
        ASSERT_EQ(0, std::memcmp(m->palette, plan.palettes[plan.scene_of_frame[k]].data(), 768)) << k;
    }
}

struct RoundTripCase {
    const char* name;
    bool lossless;
    uint64_t target;  // bytes; 0: best quality
    // Zero leaves key_frames empty; otherwise every key_every-th frame is marked, so 3 marks
    // frames 0, 3, 6 and 9 of the twelve.
    uint32_t key_every;
    uint32_t picture_flags;
};

class ZembraEncoderRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(ZembraEncoderRoundTrip, ReaderShowsWhatTheEncoderReconstructed) {
    const RoundTripCase& c = GetParam();
    fwtest::ScratchDir dir;
    const auto clip = make_clip(12, 6);
    // The palette plan is given the pixel count of one frame and a default scene rule, so scenes
    // come only from detected cuts.
    const PalettePlan plan = fw::zembra::plan_palettes(clip, kWidth * kHeight, {});
    EncoderSettings s = settings_for();
    s.lossless = c.lossless;
    s.target_bytes = c.target;
    s.picture_flags = c.picture_flags;
    if (c.key_every)
        for (uint32_t k = 0; k < clip.size(); ++k) s.key_frames.push_back(k % c.key_every == 0);
    const std::string path = dir.file("m.zmb");
    const EncodedMovie movie = encode(clip, plan, s, path);
    ASSERT_EQ(movie.pictures.size(), clip.size());
    expect_reads_back(path, movie, plan, c.picture_flags);
}

// Each case's name becomes the test's suffix; the doubled case pairs the ZEMB_DOUBLED flag with
// lossless coding and the interlaced one pairs its flag with a byte target.
INSTANTIATE_TEST_SUITE_P(Cases, ZembraEncoderRoundTrip,
                         ::testing::Values(RoundTripCase{"lossless", true, 0, 0, 0},
                                           RoundTripCase{"best", false, 0, 0, 0},
                                           RoundTripCase{"low_rate", false, 9000, 0, 0},
                                           RoundTripCase{"keys", false, 20000, 3, 0},
                                           RoundTripCase{"interlaced", false, 15000, 0, ZEMB_INTERLACED},
                                           RoundTripCase{"doubled", true, 0, 0, ZEMB_DOUBLED}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ZembraEncoder, ASceneCutGetsItsOwnPaletteAndSeekingBackShowsTheOneInForce) {
    fwtest::ScratchDir dir;
    const auto clip = make_clip(10, 5);
    const PalettePlan plan = fw::zembra::plan_palettes(clip, kWidth * kHeight, {});
    // The cut after five frames must give exactly one palette per scene.
    ASSERT_EQ(plan.palettes.size(), 2u);
    for (uint32_t k = 0; k < 10; ++k) EXPECT_EQ(plan.scene_of_frame[k], k < 5 ? 0u : 1u) << k;
    EXPECT_NE(plan.palettes[0], plan.palettes[1]);

    const std::string path = dir.file("m.zmb");
    encode(clip, plan, settings_for(), path);
    fwtest::MoviePtr m = fwtest::open_movie(path);
    ASSERT_TRUE(m);
    // Frame numbers of ZembSeek start at 1: frame 9 is in the second scene.
    const struct {
        uint32_t seek;
        uint32_t scene;
    } steps[] = {{9, 1}, {3, 0}, {6, 1}, {5, 0}, {1, 0}, {10, 1}, {2, 0}};
    for (const auto& step : steps) {
        ZembSeek(m.get(), step.seek);
        EXPECT_EQ(0, std::memcmp(m->palette, plan.palettes[step.scene].data(), 768)) << "seek " << step.seek;
    }
}

TEST(ZembraEncoder, AFixedPaletteIntervalAddsPalettesWithinAScene) {
    // With the cut set to the clip length the whole clip is one scene, so any further palettes can
    // come only from the interval rule: frames 0 to 3, 4 to 7 and 8 alone.
    const auto clip = make_clip(9, 9);
    fw::zembra::SceneRule rule;
    rule.interval = 4;
    const PalettePlan plan = fw::zembra::plan_palettes(clip, kWidth * kHeight, rule);
    EXPECT_EQ(plan.palettes.size(), 3u);
    EXPECT_EQ(plan.scene_of_frame[3], 0u);
    EXPECT_EQ(plan.scene_of_frame[4], 1u);
    EXPECT_EQ(plan.scene_of_frame[8], 2u);
}

TEST(ZembraEncoder, TheRateSearchLandsJustBelowTheTarget) {
    fwtest::ScratchDir dir;
    const auto clip = make_clip(16, 8);
    const PalettePlan plan = fw::zembra::plan_palettes(clip, kWidth * kHeight, {});
    EncoderSettings s = settings_for();
    s.lossless = true;
    // The lossless size is the reference from which every lossy target is taken.
    const uint64_t lossless = encode(clip, plan, s, dir.file("l.zmb")).bytes;
    s.lossless = false;
    for (const double share : {0.25, 0.4, 0.6}) {
        // For example a 40000-byte lossless movie and a share of 0.25 give a 10000-byte target,
        // and the result must land between 8500 and 10000 bytes.
        s.target_bytes = static_cast<uint64_t>(static_cast<double>(lossless) * share);
        const EncodedMovie movie = encode(clip, plan, s, dir.file("r.zmb"));
        EXPECT_TRUE(movie.rate_reached) << share;
        EXPECT_LE(movie.bytes, s.target_bytes) << share;
        EXPECT_GE(static_cast<double>(movie.bytes), 0.85 * static_cast<double>(s.target_bytes)) << share;
        // The reported size must match the file on disk; the same file is overwritten on each
        // pass.
        EXPECT_EQ(std::filesystem::file_size(dir.file("r.zmb")), movie.bytes);
    }
}

TEST(ZembraEncoder, AnUnreachableRateKeepsTheSmallestFileAndSaysSo) {
    fwtest::ScratchDir dir;
    const auto clip = make_clip(4, 2);
    const PalettePlan plan = fw::zembra::plan_palettes(clip, kWidth * kHeight, {});
    EncoderSettings s = settings_for();
    // A 100-byte target is set to be out of reach, so the encoder must say it missed the rate and
    // still write a movie larger than asked.
    s.target_bytes = 100;
    const EncodedMovie movie = encode(clip, plan, s, dir.file("r.zmb"));
    EXPECT_FALSE(movie.rate_reached);
    EXPECT_GT(movie.bytes, 100u);
}

TEST(ZembraEncoder, LosslessCodingGivesBackThePictureMappedToThePalette) {
    fwtest::ScratchDir dir;
    const auto clip = make_clip(6, 3);
    const PalettePlan plan = fw::zembra::plan_palettes(clip, kWidth * kHeight, {});
    EncoderSettings s = settings_for();
    s.lossless = true;
    const EncodedMovie movie = encode(clip, plan, s, dir.file("l.zmb"));
    // The expected pictures are rebuilt independently: each frame is mapped with the palette of
    // its own scene.
    fw::zembra::NearestColour nearest;
    // One palette index per pixel.
    std::vector<uint8_t> mapped(kWidth * kHeight);
    for (uint32_t k = 0; k < clip.size(); ++k) {
        nearest.set_palette(plan.palettes[plan.scene_of_frame[k]]);
        fw::zembra::map_to_palette(clip[k], nearest, mapped);
        EXPECT_EQ(movie.pictures[k], mapped) << k;
    }
}

struct ChoiceCase {
    const char* name;
    bool allow_skip;
    bool lossless;
    double lambda;
};

class ZembraBlockChoice : public ::testing::TestWithParam<ChoiceCase> {};

// Skips only where allowed; lossless reconstructions equal the mapped picture;
// with a huge lambda a still picture is all skips (when allowed).
TEST_P(ZembraBlockChoice, ChoicesFollowTheSettings) {
    const ChoiceCase& c = GetParam();
    const auto clip = make_clip(1, 1);
    const PalettePlan plan = fw::zembra::plan_palettes(clip, kWidth * kHeight, {});
    fw::zembra::NearestColour nearest;
    nearest.set_palette(plan.palettes[0]);
    std::vector<uint8_t> mapped(kWidth * kHeight);
    fw::zembra::map_to_palette(clip[0], nearest, mapped);
    // The previous picture starts equal to this one, so skipping a block costs no distortion;
    // choose_blocks updates this buffer in place with what it chose.
    std::vector<uint8_t> reconstruction = mapped;  // the same picture shown before
    fw::zembra::ChoiceSettings s;
    s.allow_skip = c.allow_skip;
    s.lossless = c.lossless;
    s.lambda = c.lambda;
    const auto chosen =
        fw::zembra::choose_blocks({clip[0], mapped, kWidth, kHeight}, nearest, s, {}, reconstruction);
    uint32_t blocks = 0, skipped = 0;
    for (const auto& run : chosen.runs) {
        blocks += run.count;
        // Runs of type 2 are counted as skipped blocks.
        if (run.type == 2) skipped += run.count;
    }
    // The runs together must cover all 16 by 12 = 192 blocks exactly once.
    EXPECT_EQ(blocks, kWidth / 4 * (kHeight / 4));
    if (!c.allow_skip) {
        EXPECT_EQ(skipped, 0u);
    }
    // Only the cheapest cases use a lambda above a million, where rate outweighs every distortion
    // and each block should be skipped.
    if (c.allow_skip && c.lambda > 1e6) {
        EXPECT_EQ(skipped, blocks);
    }
    if (c.lossless) {
        EXPECT_EQ(reconstruction, mapped);
    }
    std::vector<fw::zembra::PictureCode> codes;
    // Whatever was chosen must still be codable as a picture from the updated reconstruction.
    EXPECT_TRUE(fw::zembra::code_picture(reconstruction, kWidth, kHeight, true, chosen.runs, codes));
}

// Cases named key disallow skips, as a picture with nothing before it would; the still cases allow
// them.
INSTANTIATE_TEST_SUITE_P(Cases, ZembraBlockChoice,
                         ::testing::Values(ChoiceCase{"key_lossless", false, true, 0.0},
                                           ChoiceCase{"key_lossy", false, false, 500.0},
                                           ChoiceCase{"key_cheapest", false, false, 1e9},
                                           ChoiceCase{"still_cheapest", true, false, 1e9},
                                           ChoiceCase{"still_lossless", true, true, 0.0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
