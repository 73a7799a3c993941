// The zemb and zembmix programs end to end: a clip compressed by zemb reads
// back through the Zembra reader at its size and rate, the data rate is met,
// switches are checked; zembmix adds, replaces and removes tracks whose sound
// reads back sample for sample (lossless delta coding) while the pictures
// stay byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kvt_zembra.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"
#include "zembra_layout.h"

namespace {

namespace fs = std::filesystem;
using fwtest::ToolRun;

std::vector<uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& b) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

void put(std::vector<uint8_t>& b, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A 4:4:4 YUV4MPEG2 clip at 25 frames per second: a bright square moving
// over a gradient, then a cut to a flat darker scene.
void write_clip(const std::string& path, uint32_t w, uint32_t h, uint32_t frames) {
    std::string text = "YUV4MPEG2 W" + std::to_string(w) + " H" + std::to_string(h) + " F25:1 Ip A1:1 C444\n";
    std::vector<uint8_t> b(text.begin(), text.end());
    for (uint32_t k = 0; k < frames; ++k) {
        const std::string f = "FRAME\n";
        b.insert(b.end(), f.begin(), f.end());
        for (uint32_t plane = 0; plane < 3; ++plane) {
            for (uint32_t y = 0; y < h; ++y) {
                for (uint32_t x = 0; x < w; ++x) {
                    const bool square = x >= 2 * k && x < 2 * k + 8 && y >= 4 && y < 12;
                    uint8_t v = 128;
                    const uint32_t noise = (x * 7919u + y * 104729u + k * 1299709u) * 2654435761u >> 27;
                    if (plane == 0)
                        v = static_cast<uint8_t>(k < frames / 2 ? (square ? 220 : 30 + 4 * x + noise)
                                                                : 60 + y);
                    if (plane == 1) v = static_cast<uint8_t>(k < frames / 2 ? 100 + y : 180);
                    if (plane == 2) v = static_cast<uint8_t>(k < frames / 2 ? 150 : 90);
                    b.push_back(v);
                }
            }
        }
    }
    write_bytes(path, b);
}

// A 16-bit PCM WAVE file of a sweep whose samples differ in every frame.
std::vector<uint8_t> write_wave(const std::string& path, uint32_t rate, uint32_t channels, uint32_t frames,
                                uint32_t seed) {
    std::vector<uint8_t> pcm;
    uint32_t state = seed;
    for (uint32_t i = 0; i < frames * channels; ++i) {
        state = state * 1103515245u + 12345u;
        put(pcm, static_cast<uint16_t>(static_cast<int16_t>((i * 37) % 20000 - 10000 + (state >> 24))), 2);
    }
    std::vector<uint8_t> b = {'R', 'I', 'F', 'F'};
    put(b, 36 + static_cast<uint32_t>(pcm.size()), 4);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0});
    put(b, channels, 2);
    put(b, rate, 4);
    put(b, rate * channels * 2, 4);
    put(b, channels * 2, 2);
    put(b, 16, 2);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put(b, static_cast<uint32_t>(pcm.size()), 4);
    b.insert(b.end(), pcm.begin(), pcm.end());
    write_bytes(path, b);
    return pcm;
}

struct MovieCloser {
    void operator()(ZembMovie* m) const { ZembClose(m); }
};
using MoviePtr = std::unique_ptr<ZembMovie, MovieCloser>;

// The whole sound of track t (1..7), frame by frame.
std::vector<uint8_t> track_sound(const std::string& path, uint32_t t) {
    MoviePtr m(ZembOpen(path.c_str(), 0, 0));
    EXPECT_TRUE(m) << path;
    if (!m) return {};
    std::vector<uint8_t> all;
    const uint32_t mask = 1u << (ZEMB_TRACK_SHIFT + t - 1);
    for (uint32_t k = 0; k < m->frames; ++k) {
        if (k > 0) ZembAdvance(m.get());
        std::vector<uint8_t> chunk(ZembTrackSoundSize(m.get(), mask));
        chunk.resize(ZembTrackSound(m.get(), chunk.data(), mask));
        all.insert(all.end(), chunk.begin(), chunk.end());
    }
    return all;
}

// All pictures of a movie as decoded.
std::vector<uint8_t> pictures(const std::string& path) {
    MoviePtr m(ZembOpen(path.c_str(), 0, 0));
    EXPECT_TRUE(m) << path;
    if (!m) return {};
    std::vector<uint8_t> buffer(size_t{m->width} * m->height), all;
    ZembAttachBuffer(m.get(), 0, 0, m->width, m->height, buffer.data(), 0);
    for (uint32_t k = 0; k < m->frames; ++k) {
        if (k > 0) ZembAdvance(m.get());
        ZembDecodeFrame(m.get());
        all.insert(all.end(), buffer.begin(), buffer.end());
        all.insert(all.end(), m->palette, m->palette + 768);
    }
    return all;
}

class ZembTools : public ::testing::Test {
protected:
    void SetUp() override {
        clip_ = dir_.file("clip.y4m");
        write_clip(clip_, 62, 46, 20);
    }
    ToolRun run(const char* tool, const std::vector<std::string>& args) {
        return fwtest::run_shell(fwtest::tool_command(tool, args), "/dev/null");
    }
    fwtest::ScratchDir dir_;
    std::string clip_;
};

TEST_F(ZembTools, ZembWritesAMovieTheReaderPlays) {
    const std::string out = dir_.file("out.zmb");
    const ToolRun r = run("zemb", {clip_, out, "/n0"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_FALSE(fs::exists(out + ".tmp"));
    MoviePtr m(ZembOpen(out.c_str(), 0, 0));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->width, 64u);  // 62 rounded up to a multiple of 4
    EXPECT_EQ(m->height, 48u);
    EXPECT_EQ(m->frames, 20u);
    EXPECT_EQ(m->period, -4000);  // 25 frames per second in 10 microsecond units
    EXPECT_EQ(pictures(out).size(), 20u * (64 * 48 + 768));
}

TEST_F(ZembTools, ZembMeetsTheDataRate) {
    const std::string lossless = dir_.file("lossless.zmb");
    ASSERT_EQ(run("zemb", {clip_, lossless, "/n0"}).status, 0);
    // 20 frames at 25 per second: a rate of r bytes per second asks for 0.8 r bytes.
    const auto full = static_cast<int>(fs::file_size(lossless));
    for (const int rate : {full * 5 / 16, full * 5 / 8, full}) {
        char name[32], rate_switch[32];
        std::snprintf(name, sizeof name, "r%d.zmb", rate);
        std::snprintf(rate_switch, sizeof rate_switch, "/n%d", rate);
        const std::string out = dir_.file(name);
        const ToolRun r = run("zemb", {clip_, out, rate_switch});
        ASSERT_EQ(r.status, 0) << r.out;
        const double target = rate * 20 / 25.0;  // 20 frames at 25 per second
        const auto size = static_cast<double>(fs::file_size(out));
        EXPECT_LE(size, target) << rate;
        EXPECT_GE(size, 0.8 * target) << rate;
    }
}

TEST_F(ZembTools, ZembRefusalsAndWarnings) {
    const std::string out = dir_.file("o.zmb");
    const struct {
        std::vector<std::string> args;
        int status;
        const char* text;
    } cases[] = {
        {{clip_, out, "/n-5"}, 2, "/n-5"},
        {{clip_, out, "/g3"}, 2, "/g"},
        {{clip_}, 2, "input and an output"},
        {{dir_.file("missing.y4m"), out}, 1, "missing.y4m"},
        {{clip_, out, "/v8", "/n0"}, 0, "/v"},
        {{clip_, out, "/n0"}, 1, "not overwritten"},  // exists now, no /o and no one to ask
        {{clip_, out, "/n0", "/o"}, 0, ""},
    };
    for (const auto& c : cases) {
        const ToolRun r = run("zemb", c.args);
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_NE(r.out.find(c.text), std::string::npos) << r.out;
    }
}

// Started by the front end (/#N): progress and the summary travel as
// records; its Cancel, answered Yes, stops the run with exit code 130 and
// nothing written; answered No, the run goes on.
TEST_F(ZembTools, ZembTalksToTheFrontEnd) {
    const std::string out = dir_.file("fe.zmb");
    auto answers = [&](const char* name, const std::string& text) {
        const std::string path = dir_.file(name);
        write_bytes(path, std::vector<uint8_t>(text.begin(), text.end()));
        return path;
    };
    ToolRun r = fwtest::run_shell(fwtest::tool_command("zemb", {clip_, out, "/n20000", "/#7"}),
                                  answers("yes.txt", "cancel\nanswer\tyes\n"));
    EXPECT_EQ(r.status, 130) << r.out;
    EXPECT_NE(r.out.find("ask\tyesno\tno\tZembra Compressor\tDo you want to cancel?"), std::string::npos)
        << r.out;
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(out + ".tmp"));
    r = fwtest::run_shell(fwtest::tool_command("zemb", {clip_, out, "/n20000", "/#7"}),
                          answers("no.txt", "cancel\nanswer\tno\n"));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("progress\t"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Pass 1: coding frame"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(out));
}

TEST_F(ZembTools, ZembmixAddsReplacesAndRemovesTracks) {
    const std::string movie = dir_.file("m.zmb");
    ASSERT_EQ(run("zemb", {clip_, movie, "/n0"}).status, 0);
    // 20 frames at 25 per second: 0.8 s of 8000 Hz stereo is 6400 sample frames.
    const auto first = write_wave(dir_.file("a.wav"), 8000, 2, 6400, 1);
    const auto second = write_wave(dir_.file("b.wav"), 8000, 2, 6400, 2);

    const std::string added = dir_.file("added.zmb");
    ToolRun r = run("zembmix", {movie, dir_.file("a.wav"), added, "/l0"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(track_sound(added, 1), first);
    EXPECT_EQ(pictures(added), pictures(movie));

    const std::string two = dir_.file("two.zmb");
    r = run("zembmix", {added, dir_.file("b.wav"), two, "/l0", "/t3"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(track_sound(two, 1), first);
    EXPECT_EQ(track_sound(two, 3), second);

    const std::string replaced = dir_.file("replaced.zmb");
    r = run("zembmix", {two, dir_.file("b.wav"), replaced, "/l0", "/t1"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("replaced"), std::string::npos) << r.out;
    EXPECT_EQ(track_sound(replaced, 1), second);
    EXPECT_EQ(track_sound(replaced, 3), second);

    const std::string removed = dir_.file("removed.zmb");
    r = run("zembmix", {replaced, "-", removed, "/t3"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(track_sound(removed, 3), std::vector<uint8_t>());
    EXPECT_EQ(track_sound(removed, 1), second);
    r = run("zembmix", {removed, "-", dir_.file("none.zmb"), "/t1"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(read_bytes(dir_.file("none.zmb")), read_bytes(movie));  // back to the movie zemb wrote
}

TEST_F(ZembTools, ZembmixRefusesBrokenMoviesAndBadSwitches) {
    const std::string movie = dir_.file("m.zmb");
    ASSERT_EQ(run("zemb", {clip_, movie, "/n0"}).status, 0);
    write_wave(dir_.file("a.wav"), 8000, 1, 800, 1);
    std::vector<uint8_t> cut = read_bytes(movie);
    cut.resize(cut.size() - 10);
    write_bytes(dir_.file("cut.zmb"), cut);
    std::vector<uint8_t> chunk = read_bytes(movie);
    chunk[12] = 0xFF, chunk[13] = 0xFF;  // a frame count the file can't hold
    write_bytes(dir_.file("count.zmb"), chunk);
    const struct {
        std::vector<std::string> args;
        int status;
        const char* text;
    } cases[] = {
        {{dir_.file("cut.zmb"), dir_.file("a.wav"), dir_.file("o1.zmb")}, 1, "past the end"},
        {{dir_.file("count.zmb"), dir_.file("a.wav"), dir_.file("o2.zmb")}, 1, "past the end"},
        {{dir_.file("a.wav"), dir_.file("a.wav"), dir_.file("o3.zmb")}, 1, "not a Zembra movie"},
        {{movie, dir_.file("a.wav"), dir_.file("o4.zmb"), "/t8"}, 2, "/t8"},
        {{movie, dir_.file("missing.wav"), dir_.file("o5.zmb")}, 1, "missing.wav"},
    };
    for (const auto& c : cases) {
        const ToolRun r = run("zembmix", c.args);
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_NE(r.out.find(c.text), std::string::npos) << r.out;
    }
}

TEST(ZembraLayout, ChunksRunningPastTheirFrameAreRefused) {
    // Header of a one-frame movie whose frame claims a sound chunk longer
    // than the frame.
    std::vector<uint8_t> file(104, 0);
    std::memcpy(file.data(), "ZMB2", 4);
    file[4] = 4, file[8] = 4, file[12] = 1;
    put(file, 8, 4);    // frame size
    file.push_back(2);  // type: track 0 sound
    put(file, 64, 4);   // sound chunk length
    put(file, 0, 4);
    fw::tools::Layout layout;
    std::string error;
    EXPECT_FALSE(fw::tools::read_layout(file, layout, error));
    EXPECT_NE(error.find("frame 1"), std::string::npos) << error;
    file[104 + 4 + 1] = 8;  // chunk length = the frame
    EXPECT_TRUE(fw::tools::read_layout(file, layout, error)) << error;
}

}  // namespace
