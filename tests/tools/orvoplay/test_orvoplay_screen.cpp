// The player's window under a virtual X server (Xvfb): a screenshot taken by
// ImageMagick while the movie plays holds, pixel for pixel, the picture the
// decoder produced for that moment, doubled as the window shows it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kvt_reader.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"
#include "tests/tools/orvoplay/player_movies.h"

namespace {

bool have(const char* program) {
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Frame `index` (0-based) as the decoder gives it: red, green, blue per pixel.
std::vector<uint8_t> decoded_rgb(const std::string& path, uint32_t index, uint32_t& width, uint32_t& height) {
    OrvoReaderSelectTracks(0, nullptr);
    OrvoReader* r = OrvoReaderOpen(path.c_str(), 0x8104000);
    if (!r) return {};
    for (uint32_t f = 0; f < index; ++f) {
        OrvoReaderDecodeFrame(r);
        OrvoReaderStep(r);
    }
    OrvoReaderDecodeFrame(r);
    width = r->width, height = r->height;
    std::vector<uint8_t> bgra(size_t{width} * height * 4);
    OrvoReaderBlit(r, bgra.data(), static_cast<int32_t>(width * 4), height, 0, 0, YUV_SURFACE_32);
    OrvoReaderClose(r);
    std::vector<uint8_t> rgb;
    for (size_t i = 0; i < bgra.size(); i += 4) rgb.insert(rgb.end(), {bgra[i + 2], bgra[i + 1], bgra[i]});
    return rgb;
}

// Each pixel twice across and each row twice down.
std::vector<uint8_t> doubled(const std::vector<uint8_t>& rgb, uint32_t width, uint32_t height) {
    std::vector<uint8_t> out;
    for (uint32_t y = 0; y < 2 * height; ++y)
        for (uint32_t x = 0; x < 2 * width; ++x)
            for (int c = 0; c < 3; ++c) out.push_back(rgb[(size_t{y / 2} * width + x / 2) * 3 + c]);
    return out;
}

TEST(OrvoplayScreen, TheWindowShowsTheDecodedFrameOfTheMoment) {
    if (!have("xvfb-run") || !have("import") || !have("convert"))
        GTEST_SKIP() << "needs xvfb-run and ImageMagick";
    fwtest::ScratchDir dir;
    fwtest::PlayerMovie m;
    m.width = 64, m.height = 48;
    m.frames = 2;
    m.rate_num = 1, m.rate_den = 3;  // three seconds a frame
    m.sound = false;
    const std::string movie = dir.file("two.orv");
    ASSERT_TRUE(fwtest::write_player_movie(movie, m));
    const std::string shot = dir.file("shot.png"), raw = dir.file("shot.rgb");

    // The second frame is on screen from 3 s to 6 s. Started as by the
    // front end (/#), the player writes its "open" record once its window is
    // up; the picture is taken 4.5 s later, well away from either change.
    const std::string records = dir.file("records.txt");
    // Under a sanitizer build the X11 client libraries (D-Bus, Mesa) keep
    // memory to the end; those are not the player's leaks.
    const std::string player =
        "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" " +
        fwtest::tool_command("orvoplay", {movie, "/x0", "/y0", "/i2", "/w128", "/h96", "/#1"}) + " >" +
        fwtest::shell_quoted(records);
    const std::string inner = player + " & p=$!; until grep -q '^open' " + fwtest::shell_quoted(records) +
                              " 2>/dev/null; do sleep 0.05; done; sleep 4.5; import -window root " +
                              fwtest::shell_quoted(shot) + "; wait $p";
    const fwtest::ToolRun r =
        fwtest::run_shell("xvfb-run -a -s '-screen 0 320x240x24' sh -c " + fwtest::shell_quoted(inner));
    ASSERT_EQ(r.status, 0) << r.out;
    ASSERT_EQ(fwtest::run_shell("convert " + fwtest::shell_quoted(shot) +
                                " -crop 128x96+0+0 +repage rgb:" + fwtest::shell_quoted(raw))
                  .status,
              0);
    std::ifstream in(raw, std::ios::binary);
    const std::vector<uint8_t> got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    uint32_t w = 0, h = 0;
    const std::vector<uint8_t> second = decoded_rgb(movie, 1, w, h);
    ASSERT_EQ(w, 64u);
    ASSERT_EQ(h, 48u);
    const std::vector<uint8_t> want = doubled(second, w, h);
    ASSERT_EQ(got.size(), want.size());
    size_t differing = 0;
    for (size_t i = 0; i < want.size(); ++i) differing += got[i] != want[i];
    EXPECT_EQ(differing, 0u);
    // And it is not the first frame's picture.
    EXPECT_NE(doubled(decoded_rgb(movie, 0, w, h), w, h), got);
}

}  // namespace
