// The orvo program on inputs other than a Y4M stream: a numbered PNG sequence
// (the decoded movie read back through a frame source and compared with the
// PNGs), and a list of two clips compressed into one movie.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "tests/input/input_test_support.h"

namespace {

using namespace fwtest;

// Runs orvo through its tool command with /dev/null handed to run_shell, returning status and
// captured output.
ToolRun run_orvo(const std::vector<std::string>& args) {
    return run_shell(tool_command("orvo", args), "/dev/null");
}

// Peak signal-to-noise ratio of two delivered 32-bit pictures of one size,
// over red, green and blue.
double psnr(const FrameSource& a, const FrameSource& b) {
    // Both pictures must be the same size, because one index walks both byte vectors.
    const std::vector<uint8_t> x = delivered_rgb(a), y = delivered_rgb(b);
    double sum = 0;
    // The bytes are promoted to int before subtracting, so negative differences square correctly.
    for (size_t i = 0; i < x.size(); ++i) sum += (x[i] - y[i]) * (x[i] - y[i]);
    const double mse = sum / static_cast<double>(x.size());
    // Identical pictures get 99 dB instead of a division by zero; a mean squared error of 1 gives
    // 10*log10(65025), about 48.1 dB.
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

TEST(OrvoSources, APngSequenceCompressesAndDecodesWithinTheCodecsLoss) {
    REQUIRE_IMAGEMAGICK();
    ScratchDir dir;
    messages().clear();
    // 48 frames of a picture moving one pixel per frame.
    const std::string base = dir.file("base.png");
    // The base picture is 112 wide so that a 64-wide crop at x = 1 to 48 stays inside it: 48 + 64
    // = 112.
    convert({"-size", "112x48", "gradient:#e03020-#2040c0", "-fill", "#f0f020", "-draw", "circle 30,24 40,30",
             "-fill", "#102010", "-draw", "rectangle 60,8 75,40", "-blur", "0x1", base});
    // The shell loop writes shot001.png to shot048.png, each shifted one pixel further right.
    const ToolRun made = run_shell("cd " + shell_quoted(dir.path().string()) +
                                   " && for i in $(seq 1 48); do convert base.png -crop 64x48+$i+0 +repage "
                                   "PNG24:shot$(printf %03d $i).png || exit 1; done");
    ASSERT_EQ(made.status, 0) << made.out;
    const std::string out = dir.file("out.orv");
    const ToolRun r = run_orvo({dir.file("shot???.png*1-48"), out, "/o", "/d3000000"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Compressed 48 frames (64 x 48)"), std::string::npos) << r.out;

    Source movie(open_plain(out));
    ASSERT_TRUE(movie) << all_messages();
    EXPECT_EQ(movie->kind, static_cast<uint32_t>(FRAME_SOURCE_ORVO));
    EXPECT_STREQ(movie->type_name, "Orvo");
    EXPECT_EQ(movie->frame_count, 48u);
    EXPECT_EQ(movie->source_width, 64u);
    EXPECT_EQ(movie->source_height, 48u);
    EXPECT_EQ(movie->depth, 32u);
    EXPECT_EQ(movie->source_num, 15u);  // stills play at 15 frames per second
    EXPECT_EQ(movie->source_den, 1u);
    EXPECT_EQ(movie->has_sound, 0u);
    double worst = 99, total = 0;
    // Each PNG and the movie advance together, so movie frame k is compared with shot k.
    for (uint32_t k = 1; k <= 48; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "shot%03u.png", k);
        Source png(open_plain(dir.file(name)));
        ASSERT_TRUE(png);
        // get returns 1 when a frame was delivered.
        ASSERT_EQ(get(png.get()), 1);
        ASSERT_EQ(get(movie.get()), 1);
        const double p = psnr(*png, *movie);
        worst = std::min(worst, p);
        total += p;
    }
    std::printf("PNG sequence round trip: mean PSNR %.2f dB, worst frame %.2f dB\n", total / 48, worst);
    RecordProperty("mean_psnr_db", std::to_string(total / 48));
    // Only the worst frame is checked; the mean is printed and recorded as a test property.
    EXPECT_GE(worst, 30.0);
}

TEST(OrvoSources, AListOfTwoClipsBecomesOneMovie) {
    ScratchDir dir;
    messages().clear();
    const std::string a = dir.file("a.y4m"), b = dir.file("b.y4m"), list = dir.file("both.lst");
    // Both clips have the same size and rate, so the joined movie is 5 + 7 = 12 frames at 25 per
    // second.
    write_bytes(a, y4m_clip(32, 16, 5, "25:1", 40, 10));
    write_bytes(b, y4m_clip(32, 16, 7, "25:1", 120, 10));
    // Quoted paths, CRLF line ends and a '#' comment line are all accepted in the list.
    write_bytes(list, "\"" + a + "\"\r\n# the second clip\r\n\"" + b + "\"\r\n");
    const std::string out = dir.file("joined.orv");
    const ToolRun r = run_orvo({list, out, "/o"});
    ASSERT_EQ(r.status, 0) << r.out;
    Source movie(open_plain(out));
    ASSERT_TRUE(movie) << all_messages();
    EXPECT_EQ(movie->frame_count, 12u);
    EXPECT_EQ(movie->source_num, 25u);
    // Frame 6 is the second clip's first frame.
    for (uint32_t k = 0; k < 6; ++k) ASSERT_EQ(get(movie.get()), 1);
    Source second(open_plain(b));
    ASSERT_TRUE(second);
    ASSERT_EQ(get(second.get()), 1);
    // That frame is compared with the first frame of b.
    EXPECT_GE(psnr(*second, *movie), 30.0);
}

TEST(OrvoSources, RangeAdjustAndCropReachTheMovie) {
    ScratchDir dir;
    const std::string clip = dir.file("clip.y4m");
    write_bytes(clip, y4m_clip(32, 16, 20, "10:1", 40, 5));
    const std::string out = dir.file("shaped.orv");
    // /s3 /e12 keeps frames 3 to 12, /a25 changes the rate, and /x4 /w16 /h8 crops a 16x8 picture.
    const ToolRun r = run_orvo({clip, out, "/o", "/s3", "/e12", "/a25", "/x4", "/w16", "/h8"});
    ASSERT_EQ(r.status, 0) << r.out;
    Source movie(open_plain(out));
    ASSERT_TRUE(movie) << all_messages();
    EXPECT_EQ(movie->frame_count, 25u);  // 10 frames at 10 per second, adjusted to 25 per second
    EXPECT_EQ(movie->source_num, 25u);
    EXPECT_EQ(movie->source_width, 16u);
    EXPECT_EQ(movie->source_height, 8u);
}

TEST(OrvoSources, AMovieAppendedToAProgramIsFoundByItsTrailerOrOffset) {
    ScratchDir dir;
    messages().clear();
    const std::string clip = dir.file("clip.y4m"), movie = dir.file("movie.orv");
    write_bytes(clip, y4m_clip(16, 16, 3, "25:1", 60, 30));
    ASSERT_EQ(run_orvo({clip, movie, "/o"}).status, 0);
    const std::vector<uint8_t> bytes = read_bytes(movie);
    // 1000 filler bytes stand before the movie, and 6 bytes of options follow it.
    const std::string program_bytes(1000, '\x7f'), options = "/x2 /l";
    std::string trailer(24, '\0');
    const uint64_t offset = program_bytes.size();
    // Bytes 0 to 7 of the trailer hold the movie offset, 1000, least significant byte first.
    for (int i = 0; i < 8; ++i) trailer[i] = static_cast<char>(offset >> (8 * i));
    trailer[8] = static_cast<char>(options.size());
    // Byte 8 holds the options length and bytes 16 to 23 hold the "FWMOVIE1" tag; the rest stays
    // zero.
    trailer.replace(16, 8, "FWMOVIE1");
    const std::string program = dir.file("player");
    write_bytes(program, program_bytes + std::string(bytes.begin(), bytes.end()) + options + trailer);
    // Found by the trailer or by an explicit "|1000" offset, the movie reports the same name,
    // frame count and size.
    for (const std::string& name : {program, program + "|1000"}) {
        SCOPED_TRACE(name);
        Source fs(open_plain(name));
        ASSERT_TRUE(fs) << all_messages();
        EXPECT_EQ(fs->kind, static_cast<uint32_t>(FRAME_SOURCE_ORVO));
        EXPECT_STREQ(fs->file_name, (program + "|1000").c_str());
        EXPECT_EQ(fs->frame_count, 3u);
        // The size counts from the offset to the end of the file: movie, options and trailer.
        EXPECT_EQ(fs->file_size, bytes.size() + options.size() + trailer.size());
        for (int k = 0; k < 3; ++k) ASSERT_EQ(get(fs.get()), 1);
    }
    // A wrong offset, or a program without a trailer, is no movie.
    for (const std::string& name : {program + "|999", movie + "|5", dir.file("clip.y4m|abc")}) {
        messages().clear();
        EXPECT_FALSE(Source(open_plain(name))) << name;
        EXPECT_TRUE(has_message("Error opening: " + name, MESSAGE_ERROR)) << all_messages();
    }
}

TEST(OrvoSources, AnOrvoFrameThatDoesNotDecodeKeepsThePreviousPicture) {
    ScratchDir dir;
    messages().clear();
    const std::string clip = dir.file("clip.y4m"), movie = dir.file("movie.orv"), cut = dir.file("cut.orv");
    write_bytes(clip, y4m_clip(32, 16, 6, "25:1", 40, 20));
    ASSERT_EQ(run_orvo({clip, movie, "/o"}).status, 0);
    std::vector<uint8_t> bytes = read_bytes(movie);
    // Cutting 200 bytes from the end leaves the last frame without its data.
    bytes.resize(bytes.size() - 200);  // the last packets are gone
    write_bytes(cut, std::string(bytes.begin(), bytes.end()));
    Source fs(open_plain(cut));
    ASSERT_TRUE(fs) << all_messages();
    std::vector<uint8_t> previous;
    // output_frame_count is what the source still reports for the cut file.
    for (uint32_t k = 0; k < fs->output_frame_count; ++k) {
        ASSERT_EQ(get(fs.get()), 1);
        const std::vector<uint8_t> now = delivered_rgb(*fs);
        if (k == fs->output_frame_count - 1) {
            EXPECT_EQ(now, previous);  // not decoded: the picture before
        }
        previous = now;
    }
    const std::string warning =
        "Crashed while reading this Orvo file (possibly corrupted)!!\n\nThe Framewright will attempt to work "
        "around the crash.";
    size_t warnings = 0, notices = 0;
    // The crash warning must appear exactly once, while progress notices may repeat.
    for (const Message& m : messages()) {
        warnings += m.text == warning && m.kind == MESSAGE_WARNING;
        notices += m.text == "Crash while reading input file..." && m.kind == MESSAGE_PROGRESS;
    }
    EXPECT_EQ(warnings, 1u) << all_messages();
    EXPECT_GE(notices, 1u) << all_messages();
}

}  // namespace
