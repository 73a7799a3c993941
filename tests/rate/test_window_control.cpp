// Arithmetic of the window rate control: frame shares, the audio set aside,
// floors and cap of a frame's budget, the balance limit and the complexity
// that decides the shares (key frames weigh 1.5 times their entropy).
#include <gtest/gtest.h>

#include <vector>

#include "orvomake/rate/complexity.h"
#include "orvomake/rate/entropy.h"
#include "orvomake/rate/rate_model.h"
#include "orvomake/rate/window_control.h"

namespace {

// These cases pin the allotment as the window budget less the audio, shared by complexity: (1000 −
// 0) × 30 / 40 = 750. A complexity sum of 0 splits it equally over the frames left: (1000 − 100) /
// 3 = 300. Audio at or above the budget, or a negative budget, gives 0. In the last case the
// product 2^40 × 2^30 needs 70 bits, yet 2^70 / 2^31 = 2^39 is expected, so the product must not
// wrap at 64 bits.
TEST(WindowControl, FrameAllotment) {
    struct Case {
        const char* name;
        int64_t window;
        uint64_t audio, complexity, complexity_sum;
        uint32_t frames_left;
        uint64_t expect;
    };
    const Case cases[] = {
        {"complexity 0 shares equally", 1000, 100, 0, 0, 3, 300},
        {"complexity 0, one frame left", 1000, 100, 0, 0, 1, 900},
        {"in proportion to complexity", 1000, 0, 30, 40, 4, 750},
        {"frame without complexity", 1000, 0, 0, 40, 4, 0},
        {"audio larger than the budget", 1000, 1001, 5, 10, 2, 0},
        {"audio equal to the budget", 1000, 1000, 5, 10, 2, 0},
        {"window budget negative", -50, 0, 5, 10, 2, 0},
        // 2^40 x 2^30 does not fit 64 bits.
        {"large products", int64_t{1} << 40, 0, uint64_t{1} << 30, uint64_t{1} << 31, 64, uint64_t{1} << 39},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fw::FrameAllotment(c.window, c.audio, c.complexity, c.complexity_sum, c.frames_left),
                  c.expect)
            << c.name;
}

// The budget is the allotment raised to the larger of a tenth of the target and the block type
// floor, then held to the maximum. The cap comes last, so in the final case 0 is lifted to 700 and
// then cut to 300.
TEST(WindowControl, FloorsThenCap) {
    struct Case {
        const char* name;
        uint64_t allotment;
        uint32_t target, maximum;
        uint64_t block_floor, expect;
    };
    const Case cases[] = {
        {"allotment kept", 5000, 4000, 9000, 100, 5000},
        {"below a tenth of the target", 300, 4000, 9000, 100, 400},
        {"allotment 0 (audio took it all)", 0, 4000, 9000, 100, 400},
        {"block type floor above a tenth", 0, 4000, 9000, 700, 700},
        {"above the maximum", 12000, 4000, 9000, 100, 9000},
        {"maximum wins over the floors", 0, 4000, 300, 700, 300},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fw::FrameBudget(c.allotment, c.target, c.maximum, c.block_floor), c.expect) << c.name;
}

// Builds a track state with only the fields these cases vary; every other field is
// value-initialised by the braces.
fw::TrackState track(uint32_t bps, uint64_t remaining, uint64_t delivered, uint64_t compressed) {
    fw::TrackState t{};
    t.bytes_per_second = bps;
    t.remaining = remaining;
    t.delivered_bytes = delivered;
    t.compressed_bytes = compressed;
    return t;
}

// Per track, the decoded bytes for the frames are frames × bytes per second × den / num, held to
// the bytes the track still has, then scaled by compressed / delivered. Example: 8 × 176400 / 25 =
// 56448, and 56448 × 10 / 45 = 12544. With 4500 remaining, 4500 × 10 / 45 = 1000. Tracks add up:
// the second gives 14112 / 4 = 3528.
TEST(WindowControl, AudioReservation) {
    struct Spec {
        uint32_t bps;
        uint64_t remaining, delivered, compressed;
    };
    struct Case {
        const char* name;
        std::vector<Spec> tracks;
        uint32_t frames, num, den;
        uint64_t expect;
    };
    const Case cases[] = {
        {"no tracks", {}, 8, 25, 1, 0},
        // 8 frames at 25 fps of 176400 B/s: 56448 decoded bytes, at 10/45.
        {"start ratio", {Spec{176400, 1u << 30, 45, 10}}, 8, 25, 1, 12544},
        {"no more than the track still has", {Spec{176400, 4500, 45, 10}}, 8, 25, 1, 1000},
        {"two tracks add up",
         {Spec{176400, 1u << 30, 45, 10}, Spec{44100, 1u << 30, 4, 1}},
         8,
         25,
         1,
         12544 + 3528},
        // 30000/1001 fps: 64 x 176400 x 1001 / 30000 = 376696 (rounded down).
        {"fractional rate", {Spec{176400, 1u << 30, 1, 1}}, 64, 30000, 1001, 376696},
        // Large running counts must not overflow.
        {"large ratio counts",
         {Spec{176400, 1u << 30, uint64_t{1} << 60, uint64_t{1} << 58}},
         8,
         25,
         1,
         14112},
    };
    for (const Case& c : cases) {
        // Tracks own their encoders, so they are built per case rather than copied.
        std::vector<fw::TrackState> tracks;
        for (const Spec& t : c.tracks) tracks.push_back(track(t.bps, t.remaining, t.delivered, t.compressed));
        EXPECT_EQ(fw::AudioReservation(tracks, c.frames, c.num, c.den), c.expect) << c.name;
    }
}

// 56448 bytes of audio exceed the 8 × 5000 = 40000 window, so the allotment is 0. The budget then
// falls to the larger floor, 5000 / 10 = 500 over 120, well under the 20000 cap.
TEST(WindowControl, AudioReservationLargerThanTheWindowLeavesTheFloors) {
    std::vector<fw::TrackState> tracks;
    tracks.push_back(track(176400, 1u << 30, 1, 1));
    const uint64_t audio = fw::AudioReservation(tracks, 8, 25, 1);  // 56448 bytes
    const uint64_t allotment = fw::FrameAllotment(8 * 5000, audio, 10, 80, 8);
    EXPECT_EQ(allotment, 0u);
    EXPECT_EQ(fw::FrameBudget(allotment, 5000, 20000, 120), 500u);
}

// The floor is twice the sum of each coded plane's block type cost times its block count, shifted
// down by 11. A plane of w × h has w·h/64 + w·h/256 blocks. The two chroma planes share a count
// and add their costs: 307 + 307 = 614. Alpha is counted at the luma size. For grayscale, 2 × 435
// × 1500 = 1305000, and 1305000 >> 11 = 637.
TEST(WindowControl, BlockTypeFloor) {
    // Model order is luma, Cr, Cb, alpha. The alpha model's block type cost differs from luma's,
    // so a wrong model pairing changes the expected sum.
    fw::PlaneRateModel models[4];
    fw::RateModelStart(models[0], fw::kRatePlaneLuma);    // block type 435
    fw::RateModelStart(models[1], fw::kRatePlaneChroma);  // 307
    fw::RateModelStart(models[2], fw::kRatePlaneChroma);
    fw::RateModelStart(models[3], fw::kRatePlaneAlpha);  // 332
    // 320 x 240: n_Y = 1200 + 300; chroma 160 x 120: n_C = 300 + 75.
    struct Case {
        const char* name;
        bool chroma, alpha;
        uint64_t expect;
    };
    const Case cases[] = {
        {"grayscale", false, false, (2 * 435 * 1500) >> 11},
        {"colour", true, false, (2 * (435 * 1500 + 614 * 375)) >> 11},
        {"colour and alpha", true, true, (2 * (435 * 1500 + 332 * 1500 + 614 * 375)) >> 11},
    };
    for (const Case& c : cases) {
        fw::PlaneGeometry g{320, 240, 160, 120, c.chroma, c.alpha};
        EXPECT_EQ(fw::BlockTypeFloor(models, g), c.expect) << c.name;
    }
    // Very large planes: the sum is kept whole instead of wrapping at 32 bits.
    fw::PlaneGeometry huge{16384, 16384, 8192, 8192, true, true};
    // With every cost at 1024, the term 2 × 1024 × (2·n_y + 2·n_c) is far above 2^32.
    for (auto& m : models) m.cost[fw::kRateBlockType] = 1024;
    const uint64_t n_y = 16384ull * 16384 / 64 + 16384ull * 16384 / 256;
    const uint64_t n_c = 8192ull * 8192 / 64 + 8192ull * 8192 / 256;
    EXPECT_EQ(fw::BlockTypeFloor(models, huge), (2 * 1024 * (2 * n_y + 2 * n_c)) >> 11);
}

// The balance is held to ±targets. With targets 0, any balance becomes 0. INT64_MIN with 7 must
// yield −7 without negating INT64_MIN. Targets of UINT64_MAX exceed any int64, so INT64_MAX passes
// unchanged.
TEST(WindowControl, BalanceStaysWithinTheWindowTargets) {
    struct Case {
        int64_t balance;
        uint64_t targets;
        int64_t expect;
    };
    const Case cases[] = {{0, 100, 0},
                          {100, 100, 100},
                          {101, 100, 100},
                          {-101, 100, -100},
                          {-5, 0, 0},
                          {INT64_MIN, 7, -7},
                          {INT64_MAX, UINT64_MAX, INT64_MAX}};
    for (const Case& c : cases) EXPECT_EQ(fw::ClampBalance(c.balance, c.targets), c.expect) << c.balance;
}

// A 16 × 16 luma plane and two 8 × 8 chroma planes, each with pitch equal to width. Chroma is
// flagged coded only when asked, so grayscale cases leave Cr and Cb out of the complexity.
struct Frame {
    std::vector<uint8_t> y, cr, cb;
    fw::FramePlanes planes(bool chroma) const {
        fw::FramePlanes f;
        f.plane[0] = {y.data(), 16, 16, 16};
        f.plane[1] = {cr.data(), 8, 8, 8};
        f.plane[2] = {cb.data(), 8, 8, 8};
        f.coded[0] = true;
        f.coded[1] = f.coded[2] = chroma;
        return f;
    }
};

// Entropy of a whole sample set, through the same histogram measure the complexity cases expect
// per plane.
uint64_t entropy_of(const std::vector<uint8_t>& v) {
    fw::SampleHistogram h = {};
    for (uint8_t x : v) ++h[x];
    return fw::EntropyBytes(h);
}

// A key frame scores 1.5 × the summed entropy of its coded planes, and the previous frame is
// ignored. Other frames score only the entropy of the samples that changed enough. Here a change
// of 2 does not count and 3 does, which is why Cr drops out and only half of Cb counts. The
// integer 3 / 2 is applied to the sum, not to each plane.
TEST(Complexity, KeyFramesWeighOneAndAHalfTimesTheirEntropy) {
    Frame a{std::vector<uint8_t>(256), std::vector<uint8_t>(64), std::vector<uint8_t>(64)};
    for (size_t i = 0; i < 256; ++i) a.y[i] = static_cast<uint8_t>((i * 37) % 61);
    for (size_t i = 0; i < 64; ++i) {
        a.cr[i] = static_cast<uint8_t>(100 + i % 3);
        a.cb[i] = static_cast<uint8_t>(i % 5 == 0 ? 90 : 140);
    }
    // b differs from a by 10 everywhere in Y, by 2 (not counted) in Cr, and
    // in half of Cb by 3.
    Frame b = a;
    for (auto& v : b.y) v = static_cast<uint8_t>(v + 10);
    for (auto& v : b.cr) v = static_cast<uint8_t>(v + 2);
    std::vector<uint8_t> cb_changed;
    // Even Cb samples are raised by 3. cb_changed collects their new values, the only Cb samples
    // expected to count.
    for (size_t i = 0; i < 64; i += 2) {
        b.cb[i] = static_cast<uint8_t>(b.cb[i] + 3);
        cb_changed.push_back(b.cb[i]);
    }
    const uint64_t ey = entropy_of(a.y), ecr = entropy_of(a.cr), ecb = entropy_of(a.cb);
    // A nonzero luma entropy keeps the key frame cases from passing with 0 on both sides.
    ASSERT_GT(ey, 0u);
    struct Case {
        const char* name;
        const Frame* frame;
        const Frame* previous;
        bool key, chroma;
        uint64_t expect;
    };
    const Case cases[] = {
        {"key, colour", &a, &b, true, true, (ey + ecr + ecb) * 3 / 2},
        {"key, grayscale", &a, &b, true, false, ey * 3 / 2},
        {"unchanged frame", &a, &a, false, true, 0},
        {"changed samples only", &b, &a, false, true, entropy_of(b.y) + entropy_of(cb_changed)},
        {"changed, grayscale", &b, &a, false, false, entropy_of(b.y)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fw::FrameComplexity(c.frame->planes(c.chroma), c.previous->planes(c.chroma), c.key),
                  c.expect)
            << c.name;
    }
    // The same content as key frame and as a frame that changed everywhere.
    EXPECT_EQ(fw::FrameComplexity(b.planes(false), a.planes(false), true),
              fw::FrameComplexity(b.planes(false), a.planes(false), false) * 3 / 2);
}

}  // namespace
