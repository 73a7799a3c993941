// The orvoplay program end to end under SDL's dummy video driver and its
// dummy or disk sound driver: exit codes, the summary and statistics, loops
// and paces, several movies in a row, the sound that reaches the device, the
// front end's records, and damaged or missing movies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "kvt_sound.h"
#include "tests/support/avi_writer.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"
#include "tests/tools/orvoplay/player_movies.h"
#include "tools/common/orvo_sound.h"
#include "tools/orvoplay/movie.h"

namespace {

namespace fs = std::filesystem;
using fwtest::ToolRun;

constexpr double kFrameMs = 1000.0 / 24;

ToolRun play(const std::vector<std::string>& args, const std::string& audio = "dummy",
             const std::string& env = "") {
    const std::string line = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=" + audio + " " + env + " " +
                             fwtest::tool_command("orvoplay", args);
    return fwtest::run_shell(line, "/dev/null");
}

// Every "N frames shown, M skipped" of the output.
std::vector<std::pair<int, int>> summaries(const std::string& out) {
    std::vector<std::pair<int, int>> found;
    const std::regex re("(\\d+) frames shown, (\\d+) skipped");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), re); it != std::sregex_iterator(); ++it)
        found.emplace_back(std::stoi((*it)[1]), std::stoi((*it)[2]));
    return found;
}

double number_after(const std::string& out, const std::string& label) {
    const size_t at = out.find(label);
    return at == std::string::npos ? -1e9 : std::stod(out.substr(at + label.size()));
}

class OrvoplayProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new fwtest::ScratchDir();
        fwtest::PlayerMovie m;
        m.sound_rate = 32000;  // the dummy driver's blocks are then whole milliseconds
        movie_ = dir_->file("movie.orv");
        ASSERT_TRUE(fwtest::write_player_movie(movie_, m));
        fwtest::PlayerMovie silent;
        silent.frames = 12;
        silent.sound = false;
        silent_ = dir_->file("silent.orv");
        ASSERT_TRUE(fwtest::write_player_movie(silent_, silent));
        fwtest::PlayerMovie alpha = silent;
        alpha.alpha = true;
        alpha_ = dir_->file("alpha.orv");
        ASSERT_TRUE(fwtest::write_player_movie(alpha_, alpha));
        avi_ = dir_->file("movie.avi");
        write_avi_movie(avi_);
    }

    // 10 s at 10 frames per second of 8 x 4 pictures, with 32000 Hz mono
    // sound whose first sample is not 0.
    static void write_avi_movie(const std::string& path) {
        fwtest::AviVideoSpec video;
        video.width = 8, video.height = 4, video.rate = 10;
        fwtest::AviSoundSpec sound;
        sound.channels = 1, sound.rate = 32000;
        uint32_t x = 7;
        for (int f = 0; f < 100; ++f) {
            video.frames.emplace_back(8 * 4 * 3, static_cast<uint8_t>(f * 2));
            std::vector<uint8_t> chunk;
            for (int i = 0; i < 3200; ++i) {
                x = x * 1664525u + 1013904223u;
                const uint16_t v = static_cast<uint16_t>(x >> 16) | 1;
                chunk.push_back(static_cast<uint8_t>(v)), chunk.push_back(static_cast<uint8_t>(v >> 8));
            }
            sound.chunks.push_back(std::move(chunk));
        }
        fwtest::write_avi(path, video, &sound);
    }
    static void TearDownTestSuite() { delete dir_; }

    static fwtest::ScratchDir* dir_;
    static std::string movie_, silent_, alpha_, avi_;
};

fwtest::ScratchDir* OrvoplayProgram::dir_ = nullptr;
std::string OrvoplayProgram::movie_, OrvoplayProgram::silent_, OrvoplayProgram::alpha_, OrvoplayProgram::avi_;

TEST_F(OrvoplayProgram, PlaysWithSoundAndReportsSummaryAndStatistics) {
    const ToolRun r = play({movie_, "/s", "/q"});
    ASSERT_EQ(r.status, 0) << r.out;
    const auto s = summaries(r.out);
    ASSERT_EQ(s.size(), 1u) << r.out;
    EXPECT_EQ(s[0].first + s[0].second, 24) << r.out;
    EXPECT_NE(r.out.find("pace: 24.00"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("sound 32000 Hz"), std::string::npos) << r.out;
    // The last frame came within a frame of the sound's time.
    const double drift = number_after(r.out, "drift at the end ");
    EXPECT_GE(drift, 0.0) << r.out;
    EXPECT_LT(drift, kFrameMs) << r.out;
}

TEST_F(OrvoplayProgram, PacesLoopsAndSeveralMovies) {
    struct Case {
        std::vector<std::string> args;
        std::vector<int> frames;  // shown + skipped per movie played, in order
        const char* text;
    };
    const std::vector<Case> cases = {
        {{movie_, "/s", "/f"}, {24}, "pace: as fast as possible"},
        {{movie_, "/s", "/f48"}, {24}, "pace: 48.00"},
        {{movie_, "/s", "/l2", "/f"}, {24, 24, 48}, "All: "},
        {{movie_, silent_, "/s", "/f"}, {24, 12, 36}, "All: "},
        {{silent_, "/s", "/n"}, {12}, "pace: 24.00"},
        // Reading and picture switches on the same movie.
        {{movie_, "/s", "/k", "/f"}, {24}, "pace: as fast as possible"},
        {{movie_, "/s", "/p", "/g", "/f"}, {24}, "pace: as fast as possible"},
        {{movie_, "/s", "/m400000", "/e65536", "/f"}, {24}, "pace: as fast as possible"},
        {{movie_, "/s", "/a4", "/f"}, {24}, "pace: as fast as possible"},
        {{movie_, "/s", "/a106", "/f"}, {24}, "pace: as fast as possible"},
        {{movie_, "/s", "/a1100", "/f"}, {24}, "pace: as fast as possible"},
        {{alpha_, "/s", "/a1000", "/f"}, {12}, "pace: as fast as possible"},
        {{alpha_, "/s", "/a1104", "/f"}, {12}, "pace: as fast as possible"},
        {{movie_, "/s", "/t0", "/q"}, {24}, "no sound"},
        {{movie_, "/s", "/t2", "/q", "/f"}, {24}, "no sound"},
        // A movie read through the frame and sound sources.
        {{avi_, "/s", "/f"}, {100}, "pace: as fast as possible"},
        {{avi_, movie_, "/s", "/f20"}, {100, 24, 124}, "All: "},
        {{avi_, "/s", "/t0", "/q", "/f"}, {100}, "no sound"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const ToolRun r = play(c.args);
        ASSERT_EQ(r.status, 0) << r.out;
        const auto s = summaries(r.out);
        ASSERT_EQ(s.size(), c.frames.size()) << r.out;
        for (size_t i = 0; i < s.size(); ++i) EXPECT_EQ(s[i].first + s[i].second, c.frames[i]) << r.out;
        EXPECT_NE(r.out.find(c.text), std::string::npos) << r.out;
    }
}

TEST_F(OrvoplayProgram, TheDeviceGetsTheTracksSoundBitForBit) {
    const std::string raw = dir_->file("device.raw");
    const ToolRun r = play({movie_}, "disk", "SDL_DISKAUDIOFILE=" + fwtest::shell_quoted(raw));
    ASSERT_EQ(r.status, 0) << r.out;
    std::ifstream in(raw, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fw::tools::OrvoSoundReader track;
    ASSERT_EQ(track.open(movie_, 0, 0), "");
    std::vector<int16_t> want(track.frames());
    ASSERT_EQ(track.read(want.data(), static_cast<uint32_t>(want.size())), want.size());
    // The device plays silence while it waits for the first picture; the
    // track's first sample is not 0.
    ASSERT_NE(want.at(0), 0);
    size_t start = 0;
    while (start + 1 < bytes.size() && bytes[start] == 0 && bytes[start + 1] == 0) start += 2;
    ASSERT_GE(bytes.size() - start, want.size() * 2);
    std::vector<int16_t> got(want.size());
    std::memcpy(got.data(), bytes.data() + start, want.size() * 2);
    EXPECT_EQ(got, want);
    // After the sound, only silence.
    for (size_t i = start + want.size() * 2; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], 0) << i;
}

// An AVI movie plays through the frame and sound sources: every frame, the
// sound device as the clock with the last frame within a frame of it (the
// wall time is measured in bench/orvoplay-playback), and the device gets the
// sound source's samples bit for bit.
TEST_F(OrvoplayProgram, OtherMoviesPlayWithTheSoundOfTheirSoundSource) {
    ToolRun r = play({avi_, "/s", "/q"});
    ASSERT_EQ(r.status, 0) << r.out;
    const auto s = summaries(r.out);
    ASSERT_EQ(s.size(), 1u) << r.out;
    EXPECT_EQ(s[0].first + s[0].second, 100) << r.out;
    EXPECT_NE(r.out.find("sound 32000 Hz"), std::string::npos) << r.out;
    const double drift = number_after(r.out, "drift at the end ");
    EXPECT_GE(drift, 0.0) << r.out;
    EXPECT_LT(drift, 100.0) << r.out;

    const std::string raw = dir_->file("avi-device.raw");
    r = play({avi_}, "disk", "SDL_DISKAUDIOFILE=" + fwtest::shell_quoted(raw));
    ASSERT_EQ(r.status, 0) << r.out;
    std::unique_ptr<SoundSource, void (*)(SoundSource*)> source(
        SFileOpen(avi_.c_str(), 0, 16, 0, 0, 0, 0, 0, 0, 0, nullptr), SFileClose);
    ASSERT_NE(source, nullptr);
    std::vector<int16_t> want(source->output_bytes / 2);
    ASSERT_EQ(want.size(), 320000u);
    ASSERT_EQ(SFileGet(source.get(), want.data(), static_cast<uint32_t>(want.size() * 2)), want.size() * 2);
    std::ifstream in(raw, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t start = 0;
    while (start + 1 < bytes.size() && bytes[start] == 0 && bytes[start + 1] == 0) start += 2;
    ASSERT_GE(bytes.size() - start, want.size() * 2);
    std::vector<int16_t> got(want.size());
    std::memcpy(got.data(), bytes.data() + start, want.size() * 2);
    EXPECT_EQ(got, want);
    for (size_t i = start + want.size() * 2; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], 0) << i;
}

// Seeking a movie read through the sources: each frame then brings the sound
// from its own start time on, exactly, whether the sound source reads on to
// get there or is reopened (11025 Hz at 24 frames per second: frames start
// between samples and between milliseconds).
TEST(OrvoplaySourceMovie, SeeksKeepTheSoundOnTheFrames) {
    fwtest::ScratchDir dir;
    const std::string path = dir.file("seek.avi");
    fwtest::AviVideoSpec video;
    video.width = 8, video.height = 4, video.rate = 24;
    fwtest::AviSoundSpec sound;
    sound.channels = 1, sound.rate = 11025;
    std::vector<int16_t> all;
    for (int f = 0; f < 48; ++f) {
        video.frames.emplace_back(8 * 4 * 3, static_cast<uint8_t>(f));
        std::vector<uint8_t> chunk;
        const size_t end = size_t(f + 1) * 11025 / 24;
        for (; all.size() < end;) {
            const auto v = static_cast<int16_t>(all.size() * 7 - 20000);
            all.push_back(v);
            chunk.push_back(static_cast<uint8_t>(v)), chunk.push_back(static_cast<uint8_t>(v >> 8));
        }
        sound.chunks.push_back(std::move(chunk));
    }
    fwtest::write_avi(path, video, &sound);
    fw::orvoplay::Options o;
    std::string error;
    auto movie = fw::orvoplay::open_movie({path, 0, path}, o, error);
    ASSERT_TRUE(movie) << error;
    ASSERT_EQ(movie->info().sound.rate, 11025u);
    const auto at = [](uint32_t frame) { return size_t{frame} * 11025 / 24; };
    std::vector<int16_t> got;
    for (uint32_t frame : {0u, 30u, 31u, 5u, 7u, 40u, 47u, 1u}) {
        SCOPED_TRACE(frame);
        got.clear();
        ASSERT_TRUE(movie->seek(frame, got)) << movie->error();
        EXPECT_TRUE(got.empty());
        ASSERT_TRUE(movie->next(nullptr, got)) << movie->error();
        const std::vector<int16_t> want(all.begin() + static_cast<std::ptrdiff_t>(at(frame)),
                                        all.begin() + static_cast<std::ptrdiff_t>(at(frame + 1)));
        EXPECT_EQ(got, want);
    }
}

TEST_F(OrvoplayProgram, FrontEndGetsTheSummaryAsARecord) {
    const ToolRun r = play({movie_, "/s", "/f", "/#7"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("summary\tOrvo Player - "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("24 frames shown"), std::string::npos) << r.out;
}

TEST_F(OrvoplayProgram, DamagedMissingAndWrongInputsEndWithTheReason) {
    // The movie cut inside its frames: the reader's read error ends playback.
    const std::string cut = dir_->file("cut.orv");
    fs::copy_file(movie_, cut, fs::copy_options::overwrite_existing);
    fs::resize_file(cut, fs::file_size(movie_) * 2 / 3);
    // Frame data overwritten with noise: decoding fails or shows garbage,
    // never crashes.
    const std::string noisy = dir_->file("noisy.orv");
    fs::copy_file(movie_, noisy, fs::copy_options::overwrite_existing);
    {
        std::fstream f(noisy, std::ios::in | std::ios::out | std::ios::binary);
        const auto size = static_cast<std::streamoff>(fs::file_size(noisy));
        uint32_t x = 12345;
        for (std::streamoff at = size / 3; at < size; at += 7) {
            x = x * 1103515245u + 12345u;
            f.seekp(at);
            f.put(static_cast<char>(x >> 24));
        }
    }
    // An AVI movie cut inside its headers.
    const std::string cut_avi = dir_->file("cut.avi");
    fs::copy_file(avi_, cut_avi, fs::copy_options::overwrite_existing);
    fs::resize_file(cut_avi, 200);
    const std::string text = dir_->file("text.orv");
    std::ofstream(text) << "ORVi but nothing else";
    struct Case {
        std::string name;
        std::vector<int> statuses;
        const char* message;
    };
    const std::vector<Case> cases = {
        {cut, {1}, "Error reading frame"},
        {cut_avi, {1}, "cut.avi"},
        {noisy, {0, 1}, ""},
        {text, {1}, "Orvo"},
        {dir_->file("missing.orv"), {1}, "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun r = play({c.name, "/f"});
        EXPECT_NE(std::find(c.statuses.begin(), c.statuses.end(), r.status), c.statuses.end()) << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    }
    // The damaged movie does not stop the ones after it.
    const ToolRun r = play({cut, silent_, "/s", "/f"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("silent.orv: 12 frames shown"), std::string::npos) << r.out;
}

TEST_F(OrvoplayProgram, BadSwitchesAreUsageErrors) {
    const ToolRun r = play({movie_, "/a9"});
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find("Switch /a9"), std::string::npos) << r.out;
    EXPECT_EQ(play({}).status, 2);
}

}  // namespace
