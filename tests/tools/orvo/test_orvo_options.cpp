// The orvo program's switches, its byte budgets and its picture helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/common/arg_line.h"
#include "tools/orvo/hints.h"
#include "tools/orvo/options.h"
#include "tools/orvo/picture_ops.h"

namespace {

using fw::orvo::Options;

// Parses text as one command line as the orvo program would, returning parse_options's result and
// leaving its message in error on refusal.
bool parse(const std::string& text, Options& o, std::string& error) {
    fw::tools::ArgLine line(text);
    return fw::orvo::parse_options(line, o, error);
}

// A bare input and output must give these defaults; the quotes are removed and the inner spaces
// kept.
TEST(OrvoOptions, Defaults) {
    Options o;
    std::string error;
    ASSERT_TRUE(parse("\"in.y4m\" \"/tmp/out dir/x.orv\"", o, error)) << error;
    EXPECT_EQ(o.input, "in.y4m");
    EXPECT_EQ(o.output, "/tmp/out dir/x.orv");
    EXPECT_EQ(o.data_rate, 400000);
    EXPECT_EQ(o.peak_num, 3);
    EXPECT_EQ(o.peak_den, 1u);
    EXPECT_EQ(o.preview, 8);
    EXPECT_EQ(o.key_interval, 0u);
    EXPECT_EQ(o.change_percent, 0u);
    EXPECT_EQ(o.scaling, 0u);
    EXPECT_FALSE(o.grayscale);
    EXPECT_FALSE(o.alpha);
    EXPECT_FALSE(o.force_rate);
    EXPECT_FALSE(o.overwrite);
    EXPECT_EQ(o.start, 0u);
    EXPECT_EQ(o.end, 0u);
    EXPECT_TRUE(o.warnings.empty());
}

// Each line is parsed into fresh Options and checked by its own lambda; switches may stand before
// or after the two names.
TEST(OrvoOptions, SwitchValues) {
    const struct {
        const char* line;
        void (*check)(const Options&);
    } cases[] = {
        {"/d300000 a b", [](const Options& o) { EXPECT_EQ(o.data_rate, 300000); }},
        {"a b /d50", [](const Options& o) { EXPECT_EQ(o.data_rate, 50); }},
        {"a b /m2.5",
         [](const Options& o) {
             // /m2.5 is kept as the exact fraction 5 / 2.
             EXPECT_EQ(o.peak_num, 5);
             EXPECT_EQ(o.peak_den, 2u);
         }},
        {"a b /m30000", [](const Options& o) { EXPECT_EQ(o.peak_num, 30000); }},
        {"a b /p64 /k12 /j35",
         [](const Options& o) {
             EXPECT_EQ(o.preview, 64);
             EXPECT_EQ(o.key_interval, 12u);
             EXPECT_EQ(o.change_percent, 35u);
         }},
        {"a b /s3 /e9",
         [](const Options& o) {
             EXPECT_EQ(o.start, 3u);
             EXPECT_EQ(o.end, 9u);
         }},
        {"a b /i104",
         [](const Options& o) {
             // /i104 splits into scaling 4 and the grayscale flag, while /i5 is scaling alone;
             // /i200 is refused in RefusedLines.
             EXPECT_EQ(o.scaling, 4u);
             EXPECT_TRUE(o.grayscale);
         }},
        {"a b /i5",
         [](const Options& o) {
             EXPECT_EQ(o.scaling, 5u);
             EXPECT_FALSE(o.grayscale);
         }},
        {"a b /z200",
         [](const Options& o) {
             // /z200 gives scaling type 2 without alpha, and /z1100 type 1 with alpha.
             EXPECT_EQ(o.scaling_type, 2u);
             EXPECT_FALSE(o.alpha);
         }},
        {"a b /z1100",
         [](const Options& o) {
             EXPECT_EQ(o.scaling_type, 1u);
             EXPECT_TRUE(o.alpha);
         }},
        {"a b /f29.97",
         [](const Options& o) {
             EXPECT_TRUE(o.force_rate);
             // A decimal rate becomes an exact fraction, 29.97 giving 2997 / 100; ';' separates
             // numerator and denominator.
             EXPECT_EQ(o.force_num, 2997u);
             EXPECT_EQ(o.force_den, 100u);
         }},
        {"a b /f30000;1001",
         [](const Options& o) {
             EXPECT_EQ(o.force_num, 30000u);
             EXPECT_EQ(o.force_den, 1001u);
         }},
        {"a b /f-40",
         [](const Options& o) {
             // Both negative forms, -40 and -4000, are expected to give 25 / 1.
             EXPECT_EQ(o.force_num, 25u);
             EXPECT_EQ(o.force_den, 1u);
         }},
        {"a b /f-4000",
         [](const Options& o) {
             EXPECT_EQ(o.force_num, 25u);
             EXPECT_EQ(o.force_den, 1u);
         }},
        {"a b /o", [](const Options& o) { EXPECT_TRUE(o.overwrite); }},
        {"a b /O /d100 /-d",
         [](const Options& o) {
             // /O sets overwrite like /o, and /-d after /d100 brings data_rate back to its
             // default.
             EXPECT_TRUE(o.overwrite);
             EXPECT_EQ(o.data_rate, 400000);
         }},
        {"a b /l-1 /~0 /;0", [](const Options& o) { EXPECT_TRUE(o.warnings.empty()); }},
        {"a b /?", [](const Options& o) { EXPECT_TRUE(o.help); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Options o;
        std::string error;
        ASSERT_TRUE(parse(c.line, o, error)) << error;
        // A help line is not expected to have the two names checked.
        if (!o.help) {
            EXPECT_EQ(o.input, "a");
            EXPECT_EQ(o.output, "b");
        }
        c.check(o);
    }
}

// /l, /r, /b and /c parse but each adds a warning naming the switch and its purpose; /@ takes the
// quoted text as the hint file, leading * included.
TEST(OrvoOptions, DialogSwitchesWithoutAUseHereWarn) {
    Options o;
    std::string error;
    ASSERT_TRUE(parse("a b /l4 /r11025 /b16 /c2 /@\"*/tmp/hint 1.txt\"", o, error)) << error;
    EXPECT_EQ(o.hint_file, "*/tmp/hint 1.txt");
    ASSERT_EQ(o.warnings.size(), 4u);
    for (const std::string& w : o.warnings)
        EXPECT_NE(w.find("is not available for this input yet"), std::string::npos) << w;
    EXPECT_NE(o.warnings[0].find("/l4 (sound compression)"), std::string::npos) << o.warnings[0];
    EXPECT_EQ(o.output, "b");
}

TEST(OrvoOptions, ScalingAndPictureFilters) {
    Options o;
    std::string error;
    ASSERT_TRUE(parse("a b /{20 /}16 /[110 /]2 /:50 /~1 /;9 /(100 /)-0.5", o, error)) << error;
    EXPECT_TRUE(o.warnings.empty());
    EXPECT_EQ(o.contrast, 20u);
    EXPECT_EQ(o.black_clamp, 16u);
    EXPECT_EQ(o.brightness, 110u);
    EXPECT_EQ(o.gamma, 0.5f);  // the exponent applied: 1 / the gamma typed
    EXPECT_EQ(o.smooth, 50u);
    // smooth_argument holds the same value in both 16-bit halves; /:50 gives 12800 = 50 * 256 in
    // each.
    EXPECT_EQ(smooth_argument(o), 12800u | (12800u << 16));
    EXPECT_EQ(o.denoise, 1u);
    EXPECT_EQ(o.deinterlace, 9u);
    EXPECT_EQ(o.scale_width, 100);
    // Scale sizes are stored coded: -0.5 gives -1500 and -2 gives -3000, while -1 stays -1.
    EXPECT_EQ(o.scale_height, -1500);
    EXPECT_TRUE(filters_given(o));
    Options twice;
    ASSERT_TRUE(parse("a b /(-2 /)-1", twice, error)) << error;
    EXPECT_EQ(twice.scale_width, -3000);
    EXPECT_EQ(twice.scale_height, -1);  // keep the aspect ratio
    // Each value just past an accepted range must be refused with a message: contrast 129, black
    // clamp 256, deinterlace 3, gamma 0 or -1, smoothing 101, width 20000, denoise 2.
    for (const char* bad : {"a b /{129", "a b /}256", "a b /;3", "a b /]0", "a b /]-1", "a b /:101",
                            "a b /(20000", "a b /~2"}) {
        Options refused;
        EXPECT_FALSE(parse(bad, refused, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST(OrvoOptions, AdjustRateAndCropWindow) {
    Options o;
    std::string error;
    // /a takes the same fraction form as /f and sets adjust_rate; crop x may be negative.
    ASSERT_TRUE(parse("a b /a30000;1001 /x-8 /y2 /w320 /h240", o, error)) << error;
    EXPECT_TRUE(o.adjust_rate);
    EXPECT_EQ(o.adjust_num, 30000u);
    EXPECT_EQ(o.adjust_den, 1001u);
    EXPECT_EQ(o.crop_x, -8);
    EXPECT_EQ(o.crop_y, 2);
    EXPECT_EQ(o.crop_width, 320u);
    EXPECT_EQ(o.crop_height, 240u);
    Options period;
    ASSERT_TRUE(parse("a b /a-40", period, error)) << error;
    EXPECT_EQ(period.adjust_num, 25u);
    EXPECT_EQ(period.adjust_den, 1u);
    // A zero rate, a negative width, a switch with no value and a height of 99999 must all be
    // refused.
    for (const char* bad : {"a b /a0", "a b /w-1", "a b /x", "a b /h99999"}) {
        Options refused;
        EXPECT_FALSE(parse(bad, refused, error)) << bad;
    }
}

TEST(OrvoOptions, RefusedLines) {
    const struct {
        const char* line;
        const char* message;
    } cases[] = {
        {"", "Give an input and an output"},
        {"a", "Give an input and an output"},
        {"a b c", "Unexpected argument: c"},
        {"a b /q5", "Unknown switch: /q5"},
        {"/v a b", "Unknown switch: /v"},
        {"a b /d", "Switch /d needs a value"},
        {"a b /d0", "Switch /d0:"},
        {"a b /dfast", "Switch /dfast:"},
        {"a b /d99999999999", "Switch /d99999999999:"},
        {"a b /m0", "Switch /m0:"},
        {"a b /m-2", "Switch /m-2:"},
        {"a b /mx", "Switch /mx:"},
        {"a b /p-1", "Switch /p-1:"},
        {"a b /j101", "Switch /j101:"},
        {"a b /k-3", "Switch /k-3:"},
        {"a b /s-1", "Switch /s-1:"},
        {"a b /s5 /e4", "comes before the start frame"},
        {"a b /e0x", "Switch /e0x:"},
        {"a b /i200", "Switch /i200:"},
        {"a b /z2000", "Switch /z2000:"},
        {"a b /f0", "Switch /f0:"},
        {"a b /f2000", "from 0.01 to 1000"},
        {"a b /f25fps", "Switch /f25fps:"},
    };
    // Each line must fail with an error containing its text; most messages repeat the switch as
    // typed followed by a colon, even when the value overflows, as in /d99999999999.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Options o;
        std::string error;
        EXPECT_FALSE(parse(c.line, o, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

// plan_budget turns the switches into bytes per second, a per-frame target and a per-frame maximum
// for a w x h picture at num / den frames per second.
TEST(OrvoOptions, Budgets) {
    const struct {
        const char* switches;
        uint32_t w, h, num, den;
        uint64_t per_second;
        uint32_t target, maximum;
    } cases[] = {
        {"", 320, 240, 25, 1, 400000, 16000, 48000},
        {"/d100000 /m2", 320, 240, 30000, 1001, 100000, 3336, 6672},
        {"/d10", 320, 240, 25, 1, 576000, 23040, 69120},  // 10 % of 320 x 240 x 3 x 25
        {"/d200", 2, 2, 1, 1, 24, 24, 72},                // 200 is still a percentage
        {"/d201 /m1.5", 2, 2, 1, 1, 201, 201, 301},
        {"/d100000 /m250000", 320, 240, 25, 1, 100000, 4000, 10000},  // above 10: bytes per second
        {"/d100000 /m10", 320, 240, 25, 1, 100000, 4000, 40000},      // 10 is still a multiple
        {"/d300 /m0.001", 16, 16, 1000, 1, 300, 1, 1},                // never below one byte
        {"/d2000000000 /m10", 16, 16, 1, 100, 2000000000, 4294967295u, 4294967295u},
    };
    // In the table, /d up to 200 is a percentage of the raw rate at three bytes per pixel, and
    // above 200 bytes per second: /d10 at 320 x 240 x 25 gives 576000 per second, 23040 per frame,
    // and a maximum of three times that, 69120. /m up to 10 multiplies the target; above 10 it is
    // bytes per second divided by the frame rate (250000 / 25 = 10000). Values round down (100000
    // * 1001 / 30000 = 3336), are at least 1 and stop at 4294967295.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.switches);
        Options o;
        std::string error;
        ASSERT_TRUE(parse(std::string("a b ") + c.switches, o, error)) << error;
        const fw::orvo::Budget b = fw::orvo::plan_budget(o, c.w, c.h, c.num, c.den);
        EXPECT_EQ(b.bytes_per_second, c.per_second);
        EXPECT_EQ(b.target, c.target);
        EXPECT_EQ(b.maximum, c.maximum);
    }
}

TEST(OrvoPictureOps, HalvingAveragesOrDrops) {
    // 3 x 3 pixels; each byte of a pixel holds the same value.
    auto px = [](uint32_t v) { return v * 0x01010101u; };
    // The 41 makes odd sums: (10 + 41) / 2 = 25.5 is expected as 26, so averages round half up,
    // while the odd last row or column is copied unchanged.
    const std::vector<uint32_t> in = {px(0), px(10), px(20), px(30), px(41), px(50), px(60), px(70), px(80)};
    const struct {
        uint32_t code;
        bool drop;
        uint32_t w, h;
        std::vector<uint32_t> out;
    } cases[] = {
        {0, false, 3, 3, in},
        {1, false, 3, 2, {px(15), px(26), px(35), px(60), px(70), px(80)}},
        {2, true, 3, 2, {px(0), px(10), px(20), px(60), px(70), px(80)}},
        {3, false, 2, 3, {px(5), px(20), px(36), px(50), px(65), px(80)}},
        {4, false, 2, 2, {px(20), px(35), px(65), px(80)}},
        {5, true, 2, 2, {px(0), px(20), px(60), px(80)}},
    };
    // The cases expect codes 1 and 2 to halve the height, 3 the width, 4 and 5 both, and 0 to
    // leave the picture alone; drop keeps the first row or column of each pair instead of
    // averaging.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        std::vector<uint32_t> out;
        uint32_t w = 0, h = 0;
        fw::orvo::halve_picture(in.data(), 3, 3, fw::orvo::halving_for(c.code), c.drop, out, w, h);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(out, c.out);
    }
}

TEST(OrvoPictureOps, ChangedShareCountsBlocksAboveTheMeanDifference) {
    // 20 x 10: blocks of 8 x 8, 8 x 8, 4 x 8 on top, 8 x 2, 8 x 2, 4 x 2 below.
    const uint32_t w = 20, h = 10;
    const std::vector<uint8_t> base(w * h, 100);
    auto with = [&](uint32_t x0, uint32_t y0, uint32_t bw, uint32_t bh, int delta) {
        std::vector<uint8_t> p = base;
        for (uint32_t y = y0; y < y0 + bh; ++y)
            for (uint32_t x = x0; x < x0 + bw; ++x) p[y * w + x] = static_cast<uint8_t>(100 + delta);
        return p;
    };
    const struct {
        const char* name;
        std::vector<uint8_t> current;
        uint32_t percent;
    } cases[] = {
        {"same", base, 0},
        {"one block at the mean limit", with(0, 0, 8, 8, 12), 0},
        {"one block just above", with(0, 0, 8, 8, 13), 16},
        {"a darker block counts too", with(8, 0, 8, 8, -40), 16},
        {"small edge block", with(16, 8, 4, 2, 13), 16},
        {"half a block far above", with(0, 0, 4, 8, 30), 16},
        {"everything", with(0, 0, w, h, 50), 100},
    };
    // The expected values show a block counts when its mean absolute difference exceeds 12 (12
    // gives 0, 13 counts), and the share rounds down: one block of six gives 16, not 17.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fw::orvo::changed_percent(base.data(), c.current.data(), w, h), c.percent);
    }
}

}  // namespace

// parse_hints reads comma-separated start, end, rate, peak and key fields; comment and blank lines
// are skipped, CRLF endings accepted, and empty fields left unset.
TEST(OrvoHints, LinesToSpans) {
    fw::orvo::HintFile f;
    std::string error;
    ASSERT_TRUE(
        fw::orvo::parse_hints("# start, end, rate, peak, key\n"
                              "10, 20, 900000, 2.5, 1\n"
                              "\n"
                              "15,,50\r\n"
                              "30,40,,,,20,,,,1.2\n",
                              f, error))
        << error;
    ASSERT_EQ(f.hints.size(), 3u);
    EXPECT_EQ(f.hints[0].start, 10u);
    EXPECT_EQ(f.hints[0].end, 20u);
    EXPECT_EQ(*f.hints[0].data_rate, 900000);
    EXPECT_EQ(*f.hints[0].peak_num, 5);
    EXPECT_EQ(f.hints[0].peak_den, 2u);
    EXPECT_TRUE(f.hints[0].key);
    // An empty end is stored as 0, yet hint_for still finds hint 1 for frame 16 below.
    EXPECT_EQ(f.hints[1].end, 0u);
    EXPECT_FALSE(f.hints[1].peak_num);
    ASSERT_EQ(f.warnings.size(), 2u);  // contrast and gamma
    EXPECT_NE(f.warnings[0].find("contrast field is not available"), std::string::npos) << f.warnings[0];
    // The last hint covering a frame wins.
    EXPECT_EQ(fw::orvo::hint_for(f.hints, 9), nullptr);
    EXPECT_EQ(fw::orvo::hint_for(f.hints, 12), &f.hints[0]);
    EXPECT_EQ(fw::orvo::hint_for(f.hints, 16), &f.hints[1]);
    EXPECT_EQ(fw::orvo::hint_for(f.hints, 35), &f.hints[2]);
    // Start 0, end before start, a rate that is not a number, a negative peak, key 2 and twelve
    // fields are each refused with an error naming the line.
    for (const char* bad : {"0,5", "5,4", "1,2,x", "1,2,3,-1", "1,2,3,4,2", "1,2,3,4,5,6,7,8,9,10,11,12"}) {
        fw::orvo::HintFile refused;
        EXPECT_FALSE(fw::orvo::parse_hints(bad, refused, error)) << bad;
        EXPECT_NE(error.find("Hint line 1"), std::string::npos) << error;
    }
}
