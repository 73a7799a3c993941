// Numbered still output, checked by ImageMagick: lossless formats pixel for
// pixel, JPEG by its size and the quality taken from the profile.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "output_test_support.h"
#include "tests/support/test_env.h"

namespace {

using namespace fwtest;
namespace fs = std::filesystem;

// Width 13 with a row pitch of 16 leaves 3 padding bytes per row, which the writers must not
// store.
constexpr uint32_t kW = 13, kH = 7, kPitch = 16;

// Absolute-error pixel count between two pictures (ImageMagick's compare).
std::string compare_ae(const std::string& a, const std::string& b) {
    // The output is ImageMagick's count of pixels that differ between the two files, "0" when they
    // match.
    const ToolRun r = run_shell("compare -metric AE " + shell_quoted(a) + " " + shell_quoted(b) + " null:");
    return r.out;
}

// Runs identify with the given format string on one file and gives its output.
std::string identify(const std::string& format, const std::string& file) {
    return run_shell("identify -format " + shell_quoted(format) + " " + shell_quoted(file)).out;
}

// A still file name, whether frames are given as true colour instead of palette indices, and
// whether the format keeps every pixel.
struct StillCase {
    const char* name;
    bool true_colour;
    bool lossless;
};

class StillFormats : public ::testing::TestWithParam<StillCase> {};

TEST_P(StillFormats, ThreeFramesReadBackAsWritten) {
    const StillCase& c = GetParam();
    ScratchDir dir;
    const std::string out = dir.file(c.name);
    // Colour mode 0 takes true-colour frames, 1 takes palette frames.
    OutputWriter* w = OGFileCreate(nullptr, out.c_str(), 3, 15, 1, kW, kH, kPitch, Messages::record,
                                   OGFILE_OVERWRITE, c.true_colour ? 0 : 1);
    ASSERT_NE(w, nullptr);
    const auto palette = test_palette(7);
    uint64_t total = 0;
    for (uint32_t f = 0; f < 3; ++f) {
        std::vector<uint8_t> expected;
        if (c.true_colour) {
            const auto px = colour_frame(kW, kH, kPitch, f);
            // True-colour frames are put without a palette.
            OGFilePut(w, px.data(), nullptr);
            expected = rgb_of(px, kW, kH, kPitch);
        } else {
            const auto px = index_frame(kW, kH, kPitch, f);
            OGFilePut(w, px.data(), palette.data());
            expected = rgb_of(px, palette, kW, kH, kPitch);
        }
        ASSERT_EQ(w->error, 0u);
        const fs::path p(out);
        // Each frame goes to its own file: the stem, the frame number, then the extension, so
        // "c.bmp" with 3 frames gives c0.bmp to c2.bmp.
        const std::string still =
            (p.parent_path() / (p.stem().string() + std::to_string(f) + p.extension().string())).string();
        ASSERT_TRUE(fs::exists(still)) << still;
        total += fs::file_size(still);
        // The still keeps the picture's width of 13, not the row pitch of 16.
        EXPECT_EQ(identify("%w %h", still), "13 7");
        if (c.lossless) {
            // A PPM of the expected RGB is the reference; lossless formats must differ in no
            // pixel.
            const std::string ref = dir.file("ref" + std::to_string(f) + ".ppm");
            write_ppm(ref, expected, kW, kH);
            EXPECT_EQ(compare_ae(ref, still), "0") << still;
        }
    }
    const std::string first = fs::path(out).stem().string() + "0" + fs::path(out).extension().string();
    const std::string last = fs::path(out).stem().string() + "2" + fs::path(out).extension().string();
    // The description names the first and last stills written.
    EXPECT_EQ(std::string(w->description), first + " to " + last);
    EXPECT_EQ(w->bytes_written, total);
    // Closing gives the same byte total as the sum of the stills on disk.
    EXPECT_EQ(OGFileClose(w), total);
    // No temporary file may remain in the directory.
    for (const auto& e : fs::directory_iterator(dir.path())) EXPECT_NE(e.path().extension(), ".tmp");
}

// GIF and PCX are only tried with palette frames; true colour for them is refused, as
// UnsupportedKindsAreRefused checks.
INSTANTIATE_TEST_SUITE_P(Kinds, StillFormats,
                         ::testing::Values(StillCase{"c.bmp", true, true}, StillCase{"p.bmp", false, true},
                                           StillCase{"c.png", true, true}, StillCase{"p.png", false, true},
                                           StillCase{"c.tga", true, true}, StillCase{"p.tga", false, true},
                                           StillCase{"c.tif", true, true}, StillCase{"p.tif", false, true},
                                           StillCase{"p.pcx", false, true}, StillCase{"p.gif", false, true},
                                           StillCase{"c.jpg", true, false}, StillCase{"p.jpg", false, false}),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             // The '.' at index 1 becomes '_' because parameter names may hold
                             // only letters, digits and underscores: "c.bmp" gives "c_bmp".
                             n[1] = '_';
                             return n;
                         });

// Stills that keep their palette are stored with 8 bits; TGA always with 24.
TEST(StillOutput, DepthInTheFile) {
    ScratchDir dir;
    const auto palette = test_palette();
    const auto px = index_frame(kW, kH, kPitch, 0);
    for (const auto& [name, depth] :
         {std::pair{"a.bmp", "8"}, {"a.png", "8"}, {"a.gif", "8"}, {"a.pcx", "8"}, {"a.tga", "24"}}) {
        OutputWriter* w =
            OGFileCreate(nullptr, dir.file(name).c_str(), 1, 1, 1, kW, kH, kPitch, nullptr, 2, 1);
        ASSERT_NE(w, nullptr);
        OGFilePut(w, px.data(), palette.data());
        OGFileClose(w);
        const std::string info = identify("%z %r", dir.file(name));
        // Every format stores 8 bits per sample, so the palette-or-not check below tells the 8-bit
        // stills from the 24-bit TGA.
        EXPECT_EQ(info.substr(0, info.find(' ')), "8") << name;  // bits per sample
        // A palette picture is a "PseudoClass" image for ImageMagick.
        EXPECT_EQ(info.find("PseudoClass") != std::string::npos, std::string(depth) == "8")
            << name << ": " << info;
    }
}

TEST(StillOutput, JpegQualityComesFromTheProfile) {
    ScratchDir dir;
    const std::string ini = dir.file("fw.ini");
    // The profile location comes from FRAMEWRIGHT_CONFIG; the old value is kept so it can be put
    // back after the loop.
    const char* old = std::getenv("FRAMEWRIGHT_CONFIG");
    const std::string saved = old ? old : "";
    setenv("FRAMEWRIGHT_CONFIG", ini.c_str(), 1);
    const auto px = colour_frame(kW, kH, kPitch, 0);
    // No profile gives quality 100; a JPEGLevel key in the [Framewright] section sets it; a key in
    // another section is ignored, while section and key names match regardless of case and with
    // spaces around '='.
    for (const auto& [profile, quality] :
         {std::pair{"", "100"},
          {"[Framewright]\nJPEGLevel=35\n", "35"},
          {"[Other]\nJPEGLevel=35\n[framewright]\njpeglevel = 60\n", "60"}}) {
        // The temporary stream is closed at the end of this statement, so the profile is on disk
        // before OGFileCreate reads it.
        std::ofstream(ini) << profile;
        const std::string name = dir.file(std::string("q") + quality + ".jpg");
        OutputWriter* w = OGFileCreate(nullptr, name.c_str(), 1, 1, 1, kW, kH, kPitch, nullptr, 2, 0);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(std::to_string(w->jpeg_quality), quality);
        OGFilePut(w, px.data(), nullptr);
        OGFileClose(w);
        // identify %Q gives the quality estimated from the JPEG file itself, which must agree with
        // the writer's value.
        EXPECT_EQ(identify("%Q", name), quality);
    }
    if (old)
        setenv("FRAMEWRIGHT_CONFIG", saved.c_str(), 1);
    else
        unsetenv("FRAMEWRIGHT_CONFIG");
}

// Names: the number's width follows the frame count, and only a remainder
// that is the whole extension is cut.
TEST(StillOutput, NumberedNames) {
    struct Case {
        const char* name;
        uint32_t frames;
        const char* first;
        const char* last;
    };
    const Case cases[] = {
        {"out.bmp", 250, "out000.bmp", "out249.bmp"}, {"out.bmp", 1, "out.bmp", "out.bmp"},
        {"out.bmp", 5, "out0.bmp", "out4.bmp"},       {"out.BMP.bmp", 12, "out.BMP00.bmp", "out.BMP11.bmp"},
        {"OUT.BMP", 100, "OUT000.BMP", "OUT099.BMP"},
    };
    const auto px = index_frame(2, 2, 2, 0);
    const auto palette = test_palette();
    for (const Case& c : cases) {
        // A fresh directory per case lets the file count below be exact.
        ScratchDir dir;
        OutputWriter* w =
            OGFileCreate(nullptr, dir.file(c.name).c_str(), c.frames, 1, 1, 2, 2, 2, nullptr, 2, 1);
        ASSERT_NE(w, nullptr);
        for (uint32_t f = 0; f < c.frames; ++f) OGFilePut(w, px.data(), palette.data());
        OGFileClose(w);
        EXPECT_TRUE(fs::exists(dir.file(c.first))) << c.name << " " << c.first;
        EXPECT_TRUE(fs::exists(dir.file(c.last))) << c.name << " " << c.last;
        // Exactly one file per frame, so nothing else, temporaries included, is left over.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), c.frames)
            << c.name;
    }
}

TEST(StillOutput, UnsupportedKindsAreRefused) {
    ScratchDir dir;
    struct Case {
        const char* name;
        uint32_t colour_mode;
        uint32_t flags;
        bool message;
    };
    const Case cases[] = {
        {"a.gif", 0, 2, true}, {"a.pcx", 0, 2, true},  {"a", 0, 2, true},
        {"a.xyz", 1, 2, true}, {"a.gif", 0, 3, false},  // flags bit 0: no message
    };
    for (const Case& c : cases) {
        // Messages::record gathers every message, so the list is emptied before each case.
        Messages::seen.clear();
        EXPECT_EQ(OGFileCreate(nullptr, dir.file(c.name).c_str(), 2, 1, 1, 4, 4, 4, Messages::record, c.flags,
                               c.colour_mode),
                  nullptr)
            << c.name;
        if (c.message) {
            ASSERT_EQ(Messages::seen.size(), 1u) << c.name;
            // Each recorded message is its text and its level.
            EXPECT_EQ(Messages::seen[0].first, "Unsupported output file type or color depth.");
            EXPECT_EQ(Messages::seen[0].second, MESSAGE_ERROR);
        } else {
            EXPECT_TRUE(Messages::seen.empty());
        }
    }
}

// A still that can't be written sets the error flag and leaves the older file.
TEST(StillOutput, FailedWriteKeepsTheOlderFile) {
    ScratchDir dir;
    const std::string name = dir.file("keep.png");
    // The older file holds the 5 bytes "older".
    std::ofstream(name) << "older";
    // A directory already occupies the temporary's name.
    fs::create_directory(name + ".tmp");  // the temporary can't be created
    const auto px = colour_frame(4, 4, 4, 0);
    OutputWriter* w = OGFileCreate(nullptr, name.c_str(), 1, 1, 1, 4, 4, 4, nullptr, 2, 0);
    ASSERT_NE(w, nullptr);
    OGFilePut(w, px.data(), nullptr);
    // The failed still sets the error flag at put time.
    EXPECT_EQ(w->error, 1u);
    // Close reports no bytes written.
    EXPECT_EQ(OGFileClose(w), 0u);
    // The older file still has its 5 bytes.
    EXPECT_EQ(read_all(name).size(), 5u);
}

}  // namespace
