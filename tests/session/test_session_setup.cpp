// Values a session derives from its arguments: reduced frame rate, option
// code, window length, padded plane sizes and the key-frame countdown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvomake/core/session_setup.h"

namespace {

TEST(SessionSetup, FrameRateIsReducedToLowestTerms) {
    struct Case {
        uint32_t num, den, want_num, want_den;
    };
    const Case cases[] = {
        {60, 2, 30, 1},
        {30000, 1001, 30000, 1001},
        {25, 1, 25, 1},
        {48, 36, 4, 3},
        {0xFFFFFFFFu, 0xFFFFFFFFu, 1, 1},
        {1000000, 40000, 25, 1},
        {0, 5, 0, 1},
        {7, 0, 1, 0},
        {0, 0, 0, 0},  // left as it is rather than divided by zero
    };
    for (const Case& c : cases) {
        const fw::FrameRate r = fw::ReduceFrameRate(c.num, c.den);
        EXPECT_EQ(r.num, c.want_num) << c.num << "/" << c.den;
        EXPECT_EQ(r.den, c.want_den) << c.num << "/" << c.den;
    }
}

TEST(SessionSetup, OptionCodeDigits) {
    struct Case {
        uint32_t code, scaling;
        bool gray, alpha;
        uint32_t flags;
    };
    const Case cases[] = {
        {0, 0, false, false, 0},
        {4, 4, false, false, 0x40000000u},
        {5, 5, false, false, 0x50000000u},
        {100, 0, true, false, 0x00020000u},
        {103, 3, true, false, 0x30020000u},
        {1000, 0, false, true, 0x00100000u},
        {1101, 1, true, true, 0x10120000u},
        {2002, 2, false, true, 0x20100000u},    // any non-zero thousands select alpha
        {900, 0, true, false, 0x00020000u},     // any non-zero hundreds digit selects grayscale
        {10042, 42, false, true, 0x20100000u},  // a code beyond 5 keeps to its three bits
    };
    for (const Case& c : cases) {
        const fw::OptionCode o = fw::DecodeOptionCode(c.code);
        EXPECT_EQ(o.scaling, c.scaling) << c.code;
        EXPECT_EQ(o.grayscale, c.gray) << c.code;
        EXPECT_EQ(o.alpha, c.alpha) << c.code;
        EXPECT_EQ(o.flags, c.flags) << c.code;
    }
}

TEST(SessionSetup, PreviewIsClampedToTwoThroughSixtyFour) {
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 2},   {1, 2},   {2, 2},    {8, 8},
                                                   {64, 64}, {65, 64}, {100, 64}, {0xFFFFFFFFu, 64}};
    for (auto [in, want] : cases) EXPECT_EQ(fw::ClampPreview(in), want) << in;
}

TEST(SessionSetup, PaddedPlaneSizes) {
    struct Case {
        uint32_t w, h, lw, lh, cw, ch;
    };
    const Case cases[] = {
        {1, 1, 8, 8, 8, 8},
        {8, 8, 8, 8, 8, 8},
        {9, 17, 16, 24, 8, 16},
        {16, 16, 16, 16, 8, 8},
        {17, 15, 24, 16, 16, 8},
        {320, 240, 320, 240, 160, 120},
        {1920, 1080, 1920, 1080, 960, 544},
        {33, 31, 40, 32, 24, 16},
    };
    for (const Case& c : cases) {
        fw::PlaneSizes s;
        ASSERT_TRUE(fw::ComputePlaneSizes(c.w, c.h, s));
        EXPECT_EQ(s.luma_width, c.lw) << c.w << "x" << c.h;
        EXPECT_EQ(s.luma_height, c.lh) << c.w << "x" << c.h;
        EXPECT_EQ(s.chroma_width, c.cw) << c.w << "x" << c.h;
        EXPECT_EQ(s.chroma_height, c.ch) << c.w << "x" << c.h;
    }
    fw::PlaneSizes s;
    EXPECT_FALSE(fw::ComputePlaneSizes(0xFFFFFFFFu, 8, s));  // padding would wrap to 0
}

// Key pattern of a run of frames: "K" key, "." not.
std::string key_pattern(uint32_t interval, const std::vector<bool>& requests) {
    uint32_t countdown = interval;
    std::string out;
    for (bool r : requests) out += fw::DecideKeyFrame(interval, countdown, r) ? 'K' : '.';
    return out;
}

TEST(SessionSetup, KeyFrameCountdown) {
    const std::vector<bool> first_only = {true,  false, false, false, false,
                                          false, false, false, false, false};
    const std::vector<bool> none(10, false);
    std::vector<bool> first_and_4 = first_only;
    first_and_4[4] = true;
    struct Case {
        uint32_t interval;
        const std::vector<bool>* requests;
        const char* want;
    };
    const Case cases[] = {
        {3, &first_only, "K..K..K..K"},
        {1, &first_only, "KKKKKKKKKK"},
        {1, &none, "KKKKKKKKKK"},
        {0, &first_only, "K........."},
        {0, &first_and_4, "K...K....."},
        {3, &first_and_4, "K..KK..K.."},  // a requested key restarts the countdown
        {3, &none, "..K..K..K."},         // no forced key at frame 0: the countdown starts at N
        {0xFFFFFFFFu, &first_only, "K........."},
    };
    for (const Case& c : cases) EXPECT_EQ(key_pattern(c.interval, *c.requests), c.want) << c.interval;
}

}  // namespace
