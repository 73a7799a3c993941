// GFileCommandLine: each frame-source switch to the value GFileOpen and
// GFileGet take, and the switches it reads taken off the line.
#include <cstring>

#include "input_test_support.h"

namespace {

// flags starts at 0xDEAD, so the empty-line test proves GFileCommandLine writes 0. The other
// fields start at 0, so the defaults checked come from the call.
struct Values {
    uint32_t flags = 0xDEAD, fn = 0, fd = 0, an = 0, ad = 0, denoise = 0, smooth = 0, contrast = 0,
             brightness = 0;
    float gamma = 0;
    uint32_t black = 0;
    int32_t sw = 0, sh = 0, cx = 0, cy = 0;
    uint32_t cw = 0, ch = 0, start = 0, end = 0, interval = 0, first = 0, count = 0, rotation = 0;
    uint8_t system = 0, halftone = 0;
    char palette[128] = {};
    std::string rest;
};

// GFileCommandLine removes the switches it reads from the line itself, so it gets a writable,
// NUL-ended copy.
Values read(const std::string& text) {
    Values v;
    std::vector<char> line(text.begin(), text.end());
    line.push_back(0);
    GFileCommandLine(line.data(), &v.flags, &v.fn, &v.fd, &v.an, &v.ad, &v.denoise, &v.smooth, &v.contrast,
                     &v.brightness, &v.gamma, &v.black, &v.sw, &v.sh, &v.cx, &v.cy, &v.cw, &v.ch, &v.start,
                     &v.end, &v.interval, &v.first, &v.count, &v.rotation, &v.system, &v.halftone, v.palette);
    // What is left, with runs of blanks as one.
    for (const char* p = line.data(); *p; ++p)
        if (*p != ' ' || (!v.rest.empty() && v.rest.back() != ' ')) v.rest += *p;
    while (!v.rest.empty() && v.rest.back() == ' ') v.rest.pop_back();
    return v;
}

TEST(FrameSourceSwitches, DefaultsOnAnEmptyLine) {
    const Values v = read("\"in.png\"");
    EXPECT_EQ(v.flags, 0u);
    EXPECT_EQ(v.fn, 0u);
    EXPECT_EQ(v.fd, 0u);
    EXPECT_EQ(v.brightness, 100u);
    EXPECT_FLOAT_EQ(v.gamma, 1.0f);
    EXPECT_EQ(v.interval, 65536u);
    EXPECT_EQ(v.count, 256u);
    EXPECT_EQ(v.first, 0u);
    EXPECT_STREQ(v.palette, "");
    EXPECT_EQ(v.rest, "\"in.png\"");
}

TEST(FrameSourceSwitches, FlagsFromZAndTheDeInterlaceSwitch) {
    struct Case {
        const char* line;
        uint32_t flags;
    } cases[] = {
        {"/z1", 1},
        {"/z3", 3},
        {"/z100", GFILE_BILINEAR},
        {"/z200", GFILE_NEAREST},
        {"/z1102", GFILE_ALPHA | GFILE_BILINEAR | 2},
        {"/z1000", GFILE_ALPHA},
        {"/;1", GFILE_EVEN_LINES},
        {"/;2", GFILE_ODD_LINES},
        {"/;9", GFILE_EVEN_LINES | GFILE_BLENDED},
    };
    // The thousands digit of /z sets GFILE_ALPHA, and a hundreds digit of 1 or 2 picks bilinear or
    // nearest. The rest is kept as a number: 1102 gives ALPHA | BILINEAR | 2.
    for (const Case& c : cases) EXPECT_EQ(read(c.line).flags, c.flags) << c.line;
}

TEST(FrameSourceSwitches, RatesPeriodsScalesAndPalettes) {
    Values v = read("/f25 /a30000;1001");
    EXPECT_EQ(v.fn, 25u);
    EXPECT_EQ(v.fd, 1u);
    EXPECT_EQ(v.an, 30000u);
    EXPECT_EQ(v.ad, 1001u);
    v = read("/f-40 /a-4000");  // periods: 40 ms, then 4000 / 100000 s
    EXPECT_EQ(v.fn, 25u);
    EXPECT_EQ(v.fd, 1u);
    EXPECT_EQ(v.an, 25u);
    EXPECT_EQ(v.ad, 1u);
    // Both cases fit -1000 - 1000 x value: -0.5 gives -1500, and -2 gives -3000.
    v = read("/(-0.5 /)-2");
    EXPECT_EQ(v.sw, -1500);
    EXPECT_EQ(v.sh, -3000);
    v = read("/(320 /)-1");
    EXPECT_EQ(v.sw, 320);
    EXPECT_EQ(v.sh, -1);
    v = read("/]2 /{200 /[80 /}16 /~1 /:50");
    EXPECT_FLOAT_EQ(v.gamma, 0.5f);
    EXPECT_EQ(v.contrast, 200u);  // GFileGet limits it
    EXPECT_EQ(v.brightness, 80u);
    EXPECT_EQ(v.black, 16u);
    EXPECT_EQ(v.denoise, 1u);
    EXPECT_EQ(v.smooth, 50u);
    v = read("/x-10 /y4 /w320 /h240 /s5 /e-2000");
    EXPECT_EQ(v.cx, -10);
    EXPECT_EQ(v.cy, 4);
    EXPECT_EQ(v.cw, 320u);
    EXPECT_EQ(v.ch, 240u);
    EXPECT_EQ(v.start, 5u);
    EXPECT_EQ(static_cast<int32_t>(v.end), -2000);
    v = read("/q100 /u0 /$4 /d1 /t2 /&\"/tmp/pal ette.bmp\"");
    EXPECT_EQ(v.count, 100u);
    // Centring 100 entries in 256 gives (256 - 100) / 2 = 78.
    EXPECT_EQ(v.first, 78u);  // centred by default
    EXPECT_EQ(v.interval, 65536u);
    EXPECT_EQ(v.rotation, 4u);
    EXPECT_EQ(v.system, 1u);
    EXPECT_EQ(v.halftone, 2u);
    EXPECT_STREQ(v.palette, "/tmp/pal ette.bmp");
    // 256 entries fill the palette, so a first entry of 250 is lowered to 256 - 256 = 0.
    v = read("/q300 /i250");  // count above 256 is 256; the first entry is lowered to fit
    EXPECT_EQ(v.count, 256u);
    EXPECT_EQ(v.first, 0u);
}

TEST(FrameSourceSwitches, EverySwitchReadLeavesTheLine) {
    const Values v = read(
        "\"a b.png\" /z1100 /;9 /f25 /a30 /~1 /:50 /{10 /[90 /]2 /}4 /(100 /)50 /x1 /y2 /w3 /h4 "
        "/s5 /e6 /u10 /q64 /i10 /$2 /d1 /t1 /&pal.bmp \"out.orv\" /o");
    // Only the two quoted names and /o, which GFileCommandLine does not read, are left. The blank
    // inside "a b.png" survives because it sits between non-blanks.
    EXPECT_EQ(v.rest, "\"a b.png\" \"out.orv\" /o");
}

}  // namespace
