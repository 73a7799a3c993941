// Zembra movies in orvoplay: the frames and the PCM track reach the window
// and the sound device, and the Zembra player's switches are the ones read.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "kvt_zembra.h"
#include "kvtutil/zembra/writer/picture_coder.h"
#include "kvtutil/zembra/writer/zembra_writer.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"

namespace {

using fw::zembra::BlockRun;
using fw::zembra::FrameSpec;
using fw::zembra::FullMode;
using fw::zembra::MovieSpec;

constexpr uint32_t kFrames = 12, kBytesPerFrame = 320;  // 8000 Hz at 25 frames per second

fwtest::ToolRun play(const std::vector<std::string>& args, const std::string& env = "SDL_AUDIODRIVER=dummy") {
    return fwtest::run_shell("SDL_VIDEODRIVER=dummy " + env + " " + fwtest::tool_command("orvoplay", args),
                             "/dev/null");
}

uint8_t sample(uint32_t i) { return static_cast<uint8_t>(128 + ((i * 7) % 61) - 30); }

// 16 x 8 pixels, one solid colour a frame; 8-bit mono PCM on track 1.
std::string write_movie(const fwtest::ScratchDir& dir) {
    MovieSpec spec;
    spec.width = 16;
    spec.coded_height = 8;
    spec.period = 40;
    spec.tracks[0] = ZEMB_TRACK_HAS_DATA | 8000;
    std::vector<FrameSpec> frames(kFrames);
    std::vector<uint8_t> black(768, 0), palette(768, 0);
    for (uint32_t c = 0; c < 256; ++c) {
        palette[3 * c] = fw::zembra::expand_colour6(c);
        palette[3 * c + 1] = fw::zembra::expand_colour6(63 - c);
        palette[3 * c + 2] = fw::zembra::expand_colour6(c * 5);
    }
    frames[0].palette_chunk = fw::zembra::palette_chunk(black, palette);
    for (uint32_t k = 0; k < kFrames; ++k) {
        const std::vector<uint8_t> pixels(16 * 8, static_cast<uint8_t>(k * 3));
        const std::vector<BlockRun> runs = {{3, 8, FullMode::kNormal, std::nullopt}};
        EXPECT_TRUE(fw::zembra::code_picture(pixels, 16, 8, false, runs, frames[k].picture));
        fw::zembra::SoundChunk chunk;
        for (uint32_t i = 0; i < kBytesPerFrame; ++i) chunk.data.push_back(sample(k * kBytesPerFrame + i));
        frames[k].sound[0] = chunk;
    }
    const std::string path = dir.file("movie.zmb");
    EXPECT_TRUE(fw::zembra::write_zembra(path.c_str(), spec, frames));
    return path;
}

TEST(OrvoplayZembra, PlaysFramesAndSound) {
    fwtest::ScratchDir dir;
    const std::string movie = write_movie(dir);
    const fwtest::ToolRun r = play({movie, "/s", "/q"});
    ASSERT_EQ(r.status, 0) << r.out;
    // Every frame shown or, on a busy machine, skipped in time.
    const std::regex counts("(\\d+) frames shown, (\\d+) skipped");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, counts)) << r.out;
    EXPECT_EQ(std::stoi(m[1]) + std::stoi(m[2]), 12) << r.out;
    EXPECT_NE(r.out.find("pace: 25.00"), std::string::npos) << r.out;

    // The Zembra switches apply: /t is a track mask, /o and /v are known.
    EXPECT_EQ(play({movie, "/t1", "/v387", "/o", "/f"}).status, 0);
    const fwtest::ToolRun orvo_only = play({movie, "/k"});
    EXPECT_EQ(orvo_only.status, 2) << orvo_only.out;
    EXPECT_NE(orvo_only.out.find("Switch /k is only for Orvo movies."), std::string::npos) << orvo_only.out;
}

TEST(OrvoplayZembra, TheDeviceGetsTheTrackAsSixteenBitSamples) {
    fwtest::ScratchDir dir;
    const std::string movie = write_movie(dir);
    const std::string raw = dir.file("device.raw");
    const fwtest::ToolRun r =
        play({movie}, "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + fwtest::shell_quoted(raw));
    ASSERT_EQ(r.status, 0) << r.out;
    std::ifstream in(raw, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> want;
    for (uint32_t i = 0; i < kFrames * kBytesPerFrame; ++i)
        want.push_back(static_cast<int16_t>((sample(i) - 128) * 256));
    size_t start = 0;  // silence while the device waits for the first picture
    while (start + 1 < bytes.size() && bytes[start] == 0 && bytes[start + 1] == 0) start += 2;
    ASSERT_GE(bytes.size() - start, want.size() * 2);
    std::vector<int16_t> got(want.size());
    std::memcpy(got.data(), bytes.data() + start, want.size() * 2);
    EXPECT_EQ(got, want);
}

}  // namespace
