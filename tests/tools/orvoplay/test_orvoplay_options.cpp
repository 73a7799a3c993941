// orvoplay's switch lines: the Orvo and Zembra meanings of each letter, the
// numbers split into their parts, and the refusals with their messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/orvoplay/options.h"

namespace {

using fw::orvoplay::MovieName;
using fw::orvoplay::Options;
using fw::orvoplay::Pace;
using fw::orvoplay::Planes;
using fw::orvoplay::SwitchSet;
using fw::orvoplay::WindowStyle;

// These callbacks let read_options decide for each named movie whether it is a Zembra movie. Both
// ignore the name, so each test chooses the switch set outright.
bool never_zembra(const MovieName&) { return false; }
bool always_zembra(const MovieName&) { return true; }

// Holds everything one call of read_options gives back: its result, the options it filled and the
// message it set.
struct Parsed {
    bool ok = false;
    Options o;
    std::string error;
};

// Reads `text` as one switch line. With `zembra` true every named movie counts as Zembra, and the
// tests below then expect the Zembra meanings of the letters.
Parsed parse(const std::string& text, bool zembra = false) {
    fw::tools::ArgLine line(text);
    Parsed p;
    p.ok = fw::orvoplay::read_options(line, zembra ? always_zembra : never_zembra, p.o, p.error);
    return p;
}

// A bare quoted name with no switches keeps its path without the quotes. The movie plays once at
// its own rate, with the Orvo set and no track chosen.
TEST(OrvoplayOptions, DefaultsPlayOnceAtTheMoviesPace) {
    const Parsed p = parse("\"a.orv\"");
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.o.plays, 1u);
    EXPECT_EQ(p.o.pace, Pace::kMovie);
    EXPECT_EQ(p.o.set, SwitchSet::kOrvo);
    EXPECT_FALSE(p.o.track.has_value());
    ASSERT_EQ(p.o.movies.size(), 1u);
    EXPECT_EQ(p.o.movies[0].path, "a.orv");
}

// A switch line and the checks its options must pass. The test below adds the line after a movie
// name.
struct OrvoCase {
    const char* line;
    void (*check)(const Options&);
};

// Each entry is parsed on its own, so a letter may appear in several entries without being refused
// as given twice. /l with no number means the same as /l0. For /a and /d the last two digits give
// the scaling or the mode, and the digits above them choose the planes or the depth. For /u, 13 is
// the bits 8, 4 and 1; only 4 and 1 survive, giving 5.
const OrvoCase kOrvoCases[] = {
    {"/l", [](const Options& o) { EXPECT_EQ(o.plays, 0u); }},
    {"/l0", [](const Options& o) { EXPECT_EQ(o.plays, 0u); }},
    {"/l3", [](const Options& o) { EXPECT_EQ(o.plays, 3u); }},
    {"/f", [](const Options& o) { EXPECT_EQ(o.pace, Pace::kFast); }},
    {"/f29.97",
     [](const Options& o) {
         // A decimal rate keeps its two decimals as a fraction over 100: 29.97 gives 2997/100. A
         // semicolon instead gives the numerator and denominator as written.
         EXPECT_EQ(o.pace, Pace::kForced);
         EXPECT_EQ(o.rate_num, 2997u);
         EXPECT_EQ(o.rate_den, 100u);
     }},
    {"/f30000;1001",
     [](const Options& o) {
         EXPECT_EQ(o.rate_num, 30000u);
         EXPECT_EQ(o.rate_den, 1001u);
     }},
    {"/s /q /n /j /p /k /g /r /c /z /!",
     [](const Options& o) {
         // Each of these no-value switches sets its own flag. In the Orvo set /q means statistics,
         // not the frame caption.
         EXPECT_TRUE(o.summary && o.statistics && o.no_skip && o.keep_on_focus_loss && o.preload);
         EXPECT_TRUE(o.decode_on_main && o.no_prefill && o.clear_black && o.hide_cursor && o.plain);
         EXPECT_FALSE(o.frame_caption);
     }},
    {"/i0", [](const Options& o) { EXPECT_EQ(o.style, WindowStyle::kTitled); }},
    {"/i1", [](const Options& o) { EXPECT_EQ(o.style, WindowStyle::kThickBorder); }},
    {"/i102",
     [](const Options& o) {
         // The 1 in the hundreds sets on_top, and the 02 below it picks the bare style.
         EXPECT_EQ(o.style, WindowStyle::kBare);
         EXPECT_TRUE(o.on_top);
     }},
    {"/i5", [](const Options& o) { EXPECT_EQ(o.style, WindowStyle::kTitled); }},  // unknown style: the first
    {"/x-10 /y20 /w640",
     [](const Options& o) {
         // /x takes a sign, so the window may start left of the screen. /h is not given, so the
         // height stays empty rather than 0.
         EXPECT_EQ(o.x, -10);
         EXPECT_EQ(o.y, 20);
         EXPECT_EQ(o.width, 640u);
         EXPECT_FALSE(o.height.has_value());
     }},
    {"/a4",
     [](const Options& o) {
         // Below 100 the value is the scaling alone, and the planes stay colour.
         EXPECT_EQ(o.scaling, 4u);
         EXPECT_EQ(o.planes, Planes::kColour);
     }},
    {"/a107",
     [](const Options& o) {
         // 107 splits into 1 above the last two digits, which selects gray, and 07, the scaling.
         EXPECT_EQ(o.scaling, 7u);
         EXPECT_EQ(o.planes, Planes::kGray);
     }},
    {"/a1000", [](const Options& o) { EXPECT_EQ(o.planes, Planes::kAlphaAsLuma); }},
    {"/a1102",
     [](const Options& o) {
         // 1102 splits into 11 above the last two digits, which selects alpha only, and 02, the
         // scaling.
         EXPECT_EQ(o.scaling, 2u);
         EXPECT_EQ(o.planes, Planes::kAlphaOnly);
     }},
    {"/e65536 /m300000",
     [](const Options& o) {
         EXPECT_EQ(o.read_ahead, 65536u);
         EXPECT_EQ(o.read_speed, 300000u);
     }},
    {"/t2", [](const Options& o) { EXPECT_EQ(o.track, 2u); }},
    {"/t0", [](const Options& o) { EXPECT_EQ(o.track, 0u); }},
    {"/u5", [](const Options& o) { EXPECT_EQ(o.disabled_keys, 5u); }},
    {"/u13", [](const Options& o) { EXPECT_EQ(o.disabled_keys, 5u); }},  // bits without meaning are ignored
    {"/d208",                                                            // 640x480 at 32 bits
     [](const Options& o) {
         EXPECT_EQ(o.fullscreen_width, 640u);
         EXPECT_EQ(o.fullscreen_height, 480u);
     }},
    {"/d113",
     [](const Options& o) {
         // Mode 13 comes from the last two digits; the 1 above them is the depth.
         EXPECT_EQ(o.fullscreen_width, 1280u);
         EXPECT_EQ(o.fullscreen_height, 1024u);
     }},
    {"/d600", [](const Options& o) { EXPECT_EQ(o.fullscreen_width, 0u); }},  // depth alone: a window
    {"/b3", [](const Options& o) { EXPECT_EQ(o.blit_style, 3u); }},
};

// Each case gets a fresh parse after an Orvo movie name, and SCOPED_TRACE names the line in any
// failure.
TEST(OrvoplayOptions, OrvoSwitches) {
    for (const OrvoCase& c : kOrvoCases) {
        SCOPED_TRACE(c.line);
        const Parsed p = parse(std::string("\"m.orv\" ") + c.line);
        ASSERT_TRUE(p.ok) << p.error;
        c.check(p.o);
    }
}

struct ZembraCase {
    const char* line;
    void (*check)(const Options&);
};

// The same letters with their Zembra meanings. /q gives the frame caption, /g leaves no_prefill
// off, /a sets the height scale, and /i counts its styles from 1 (titled) up to 4 (bare).
const ZembraCase kZembraCases[] = {
    {"/q",
     [](const Options& o) {
         EXPECT_TRUE(o.frame_caption);
         EXPECT_FALSE(o.statistics);
     }},
    {"/g", [](const Options& o) { EXPECT_FALSE(o.no_prefill); }},  // Zembra's /g asks for the fill
    {"/o /z", [](const Options& o) { EXPECT_TRUE(o.sound_only); }},
    {"/i1102",
     [](const Options& o) {
         // The digits above 02 set hide_cursor and on_top, and 02 picks the thin border.
         EXPECT_TRUE(o.hide_cursor);
         EXPECT_TRUE(o.on_top);
         EXPECT_EQ(o.style, WindowStyle::kThinBorder);
     }},
    {"/i3", [](const Options& o) { EXPECT_EQ(o.style, WindowStyle::kThickBorder); }},
    {"/i4", [](const Options& o) { EXPECT_EQ(o.style, WindowStyle::kBare); }},
    {"/i1", [](const Options& o) { EXPECT_EQ(o.style, WindowStyle::kTitled); }},
    {"/t5", [](const Options& o) { EXPECT_EQ(o.track, 5u); }},  // tracks 1 and 3
    {"/d2",
     [](const Options& o) {
         // Zembra's /d gives a mode from 0 to 4 directly, with no depth digits; mode 2 is 640 by
         // 480.
         EXPECT_EQ(o.fullscreen_width, 640u);
         EXPECT_EQ(o.fullscreen_height, 480u);
     }},
    {"/a2", [](const Options& o) { EXPECT_EQ(o.height_scale, 2u); }},
    {"/v259 /r1",
     [](const Options& o) {
         EXPECT_EQ(o.blit_style, 259u);
         EXPECT_EQ(o.palette_control, 1u);
     }},
};

// The callback marks the movie as Zembra, so each case must come out with the Zembra set before
// its own check runs.
TEST(OrvoplayOptions, ZembraSwitchesForZembraMovies) {
    for (const ZembraCase& c : kZembraCases) {
        SCOPED_TRACE(c.line);
        const Parsed p = parse(std::string("\"m.zmb\" ") + c.line, true);
        ASSERT_TRUE(p.ok) << p.error;
        EXPECT_EQ(p.o.set, SwitchSet::kZembra);
        c.check(p.o);
    }
}

// A line that read_options must refuse, and a piece its message must contain. The match is by
// substring, so the message may go on after it.
struct Refusal {
    const char* line;
    bool zembra;
    const char* message;
};

// Each line is checked alone. The messages give the ranges: up to 2147483647 for /l and /m, from
// 16384 for /e, up to 16384 for /w, up to 65535 for an Orvo /t, and 1 to 127 for a Zembra /t. A
// number too large for any of these is reported as out of range. A line with no quoted name is
// refused, and so is a name whose part after the | is not an offset.
const Refusal kRefusals[] = {
    {"\"m.orv\" /s /s", false, "Switch /s is given more than once."},
    {"\"m.orv\" /l2 /l3", false, "Switch /l is given more than once."},
    {"\"m.orv\" /lx", false, "Switch /lx: not a whole number; give 0 to 2147483647"},
    {"\"m.orv\" /f0", false, "Switch /f0: give a frame rate from 0.01 to 1000"},
    {"\"m.orv\" /f5;0", false, "Switch /f5;0: give a frame rate"},
    {"\"m.orv\" /sx", false, "Switch /sx: /s takes no value."},
    {"\"m.orv\" /a8", false, "Switch /a8: the scaling (the last two digits) runs from 0 to 7."},
    {"\"m.orv\" /a1200", false, "Switch /a1200: out of range; give 0 to 1107"},
    {"\"m.orv\" /d14", false, "Switch /d14: the full-screen mode (the last two digits) runs from 0 to 13."},
    {"\"m.orv\" /e100", false, "Switch /e100: out of range; give 16384 to 2147483647"},
    {"\"m.orv\" /m0", false, "Switch /m0: out of range; give 1 to 2147483647"},
    {"\"m.orv\" /w99999", false, "Switch /w99999: out of range; give 0 to 16384"},
    {"\"m.orv\" /t99999999999", false, "Switch /t99999999999: out of range; give 0 to 65535"},
    {"\"m.orv\" /o", false, "Switch /o is only for Zembra movies."},
    {"\"m.orv\" /v3", false, "Switch /v is only for Zembra movies."},
    {"\"m.zmb\" /k", true, "Switch /k is only for Orvo movies."},
    {"\"m.zmb\" /t0", true, "Switch /t0: out of range; give 1 to 127"},
    {"\"m.zmb\" /d5", true, "Switch /d5: out of range; give 0 to 4"},
    {"\"m.orv\" /y", false, "Switch /y: not a whole number"},
    {"\"m.orv\" /%", false, "Unknown switch: /%"},
    {"/s", false, "No movie to play was named."},
    {"\"prog|x1\"", false, "A movie inside another file is named \"file|offset\""},
};

// The whole message is printed on a failure, so a change of wording shows at once.
TEST(OrvoplayOptions, RefusalsSayWhatIsWrong) {
    for (const Refusal& r : kRefusals) {
        SCOPED_TRACE(r.line);
        const Parsed p = parse(r.line, r.zembra);
        EXPECT_FALSE(p.ok);
        EXPECT_NE(p.error.find(r.message), std::string::npos) << p.error;
    }
}

// Names keep the order given, even with a switch between them. A name with a | splits into its
// path and its numeric offset, while `shown` keeps the text as written for messages.
TEST(OrvoplayOptions, NamesKeepTheirOrderAndOffsets) {
    const Parsed p = parse("\"/tmp/a b.orv\" /s \"prog|4096\" \"c.y4m\"");
    ASSERT_TRUE(p.ok) << p.error;
    ASSERT_EQ(p.o.movies.size(), 3u);
    EXPECT_EQ(p.o.movies[0].path, "/tmp/a b.orv");
    EXPECT_EQ(p.o.movies[1].path, "prog");
    EXPECT_EQ(p.o.movies[1].offset, 4096u);
    EXPECT_EQ(p.o.movies[1].shown, "prog|4096");
    EXPECT_EQ(p.o.movies[2].path, "c.y4m");
}

// With one Zembra and one Orvo name the Orvo set is taken, so /q means statistics here.
TEST(OrvoplayOptions, MixedMoviesTakeTheOrvoMeanings) {
    fw::tools::ArgLine line("\"a.zmb\" \"b.orv\" /q");
    Options o;
    std::string error;
    const auto zembra_by_name = [](const MovieName& m) { return m.path.ends_with(".zmb"); };
    ASSERT_TRUE(fw::orvoplay::read_options(line, zembra_by_name, o, error)) << error;
    EXPECT_EQ(o.set, SwitchSet::kOrvo);
    EXPECT_TRUE(o.statistics);
}

// Switches the dialogs write for choices this platform does not have are
// accepted, and each one is named in a note the player shows.
struct NoteCase {
    const char* line;
    bool zembra;
    std::vector<std::string> notes;  // the start of each note, in order
};

// An empty list means no note. /d200 chooses no full-screen mode, so its depth is never named. On
// Zembra, /r0 and /v0 stay silent while /r2 and /v259 are named. Notes come in the order of their
// switches.
const NoteCase kNoteCases[] = {
    {"\"a.orv\" /s /i1 /b0 /d8", false, {}},
    {"\"a.orv\" /z", false, {"Switch /z has no effect here"}},
    {"\"a.orv\" /b2", false, {"Switch /b2 has no effect here"}},
    {"\"a.orv\" /d208", false, {"Switch /d208: the colour depth has no effect here"}},
    {"\"a.orv\" /d200", false, {}},  // no full screen: the depth is never used
    {"\"a.zmb\" /z /r2 /v259",
     true,
     {"Switch /z has no effect here", "Switch /r2 has no effect here", "Switch /v259 has no effect here"}},
    {"\"a.zmb\" /d2 /a1 /r0 /v0", true, {}},
};

// Each note is matched by its start only (rfind at position 0), so the text after the switch may
// change. The count must match exactly, so no extra note goes unseen.
TEST(OrvoplayOptions, SwitchesWithoutEffectAreNamed) {
    for (const NoteCase& c : kNoteCases) {
        SCOPED_TRACE(c.line);
        const Parsed p = parse(c.line, c.zembra);
        ASSERT_TRUE(p.ok) << p.error;
        ASSERT_EQ(p.o.notes.size(), c.notes.size());
        for (size_t i = 0; i < c.notes.size(); ++i)
            EXPECT_EQ(p.o.notes[i].rfind(c.notes[i], 0), 0u) << p.o.notes[i];
    }
}

}  // namespace
