// orvoconv as the converter: an Orvo movie with sound to AVI (frames equal to
// the decoder's, sound of the movie's length, described by mediainfo) and
// back to Orvo, stills to an FLC that PIL reads, the sound of any input to
// WAVE with the sound switches, and the refusals that keep an older output.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "orvomake/container/audio_timing.h"
#include "tests/output/output_test_support.h"
#include "tests/reader/random_movie.h"
#include "tests/session/sound_test_support.h"
#include "tests/support/avi_walk.h"
#include "tests/support/orvo_file_builder.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"

namespace {

namespace fs = std::filesystem;
using fwtest::run_shell;
using fwtest::shell_quoted;
using fwtest::tool_command;

void put(std::vector<uint8_t>& b, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A second of 22050 Hz 16-bit stereo chord as a WAVE file.
void write_wave(const std::string& path) {
    const auto samples = fwtest::chord_signal(22050, 2, 22050 * 2);
    std::vector<uint8_t> b = {'R', 'I', 'F', 'F'};
    put(b, 36 + static_cast<uint32_t>(samples.size() * 2), 4);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0});
    put(b, 2, 2);
    put(b, 22050, 4);
    put(b, 88200, 4);
    put(b, 4, 2);
    put(b, 16, 2);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put(b, static_cast<uint32_t>(samples.size() * 2), 4);
    for (int16_t s : samples) put(b, static_cast<uint16_t>(s), 2);
    fwtest::write_file(path, b);
}

std::string mediainfo(const std::string& inform, const std::string& file) {
    std::string out =
        run_shell("mediainfo " + shell_quoted("--Inform=" + inform) + " " + shell_quoted(file)).out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

class OrvoconvOutputs : public ::testing::Test {
protected:
    // A 5-frame 24 x 16 movie at 25 frames per second with one sound track.
    void SetUp() override {
        const fwtest::MovieSpec m{
            "movie", 'i', 24, 16, false, false, false, 0, {true, false, false, true, false}};
        const std::string silent = dir_.file("silent.orv");
        fwtest::write_file(silent, fwtest::build_orvo(fwtest::make_movie(m, 3).file));
        write_wave(dir_.file("sound.wav"));
        movie_ = dir_.file("movie.orv");
        const auto r = run_shell(tool_command("orvomix", {silent, dir_.file("sound.wav"), movie_}));
        ASSERT_EQ(r.status, 0) << r.out;
    }
    fwtest::ScratchDir dir_;
    std::string movie_;
};

TEST_F(OrvoconvOutputs, OrvoWithSoundToAvi) {
    const std::string avi = dir_.file("out.avi"), raw = dir_.file("frames.bgra");
    auto r = run_shell(tool_command("orvoconv", {movie_, avi}));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Converted 5 of 5 frames (24 x 16, with sound) into " + avi), std::string::npos)
        << r.out;
    EXPECT_EQ(mediainfo("Video;%FrameCount%|%Width%|%Height%|%FrameRate%|%Format%", avi),
              "5|24|16|25.000|RGB");
    EXPECT_EQ(mediainfo("Audio;%Format%|%SamplingRate%|%Channel(s)%|%BitDepth%|%Duration%", avi),
              "PCM|22050|2|16|200");
    // Every frame is the decoder's picture.
    r = run_shell(tool_command("orvoconv", {movie_, raw}));
    ASSERT_EQ(r.status, 0) << r.out;
    const auto pixels = fwtest::read_all(raw);
    ASSERT_EQ(pixels.size(), 5u * 24 * 16 * 4);
    fwtest::AviWalk walk(fwtest::read_all(avi));
    const auto frames = walk.odml_chunks(0);
    ASSERT_EQ(frames.size(), 5u);
    for (size_t f = 0; f < 5; ++f) {
        const auto dib = walk.data(frames[f].first, frames[f].second);
        ASSERT_EQ(dib.size(), 24u * 16 * 3);
        for (uint32_t y = 0; y < 16; ++y)
            for (uint32_t x = 0; x < 24; ++x)
                for (uint32_t c = 0; c < 3; ++c)
                    ASSERT_EQ(dib[(15 - y) * 72 + x * 3 + c], pixels[((f * 16 + y) * 24 + x) * 4 + c])
                        << "frame " << f << " at " << x << "," << y;
    }
    // The sound is the track's, all of it: 200 ms.
    uint64_t sound = 0;
    for (const auto& chunk : walk.odml_chunks(1)) sound += chunk.second;
    EXPECT_EQ(sound, 5u * 88200 / 25);
    // /n-1: no sound.
    r = run_shell(tool_command("orvoconv", {movie_, avi, "/o", "/n-1"}));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(mediainfo("General;%AudioCount%", avi), "");
}

// Orvo with sound to AVI and back: the compressor takes the AVI's pictures and
// the mixer its sound; frame count, rate and sound length are kept, and the
// sound is the first movie's decoded track coded once more.
TEST_F(OrvoconvOutputs, OrvoToAviAndBackKeepsFramesRateAndSound) {
    const std::string avi = dir_.file("out.avi"), silent = dir_.file("back-silent.orv"),
                      back = dir_.file("back.orv");
    auto r = run_shell(tool_command("orvoconv", {movie_, avi}));
    ASSERT_EQ(r.status, 0) << r.out;
    r = run_shell(tool_command("orvoconv", {avi, silent}));
    ASSERT_EQ(r.status, 0) << r.out;
    r = run_shell(tool_command("orvomix", {silent, avi, back}));
    ASSERT_EQ(r.status, 0) << r.out;
    const auto first = fwtest::read_orvo(movie_), last = fwtest::read_orvo(back);
    EXPECT_EQ(last.frames, first.frames);
    EXPECT_EQ(last.rate_num * uint64_t{first.rate_den}, first.rate_num * uint64_t{last.rate_den});
    const auto a = fwtest::decode_track(movie_, 0), b = fwtest::decode_track(back, 0);
    ASSERT_TRUE(b.opened);
    EXPECT_EQ(b.rate, a.rate);
    EXPECT_EQ(b.channels, a.channels);
    EXPECT_EQ(b.bytes.size(), a.bytes.size());
    EXPECT_EQ(b.bytes.size(), fw::AudioTrackTotal(88200, 5, 25, 1));
    EXPECT_GE(fwtest::snr_db(a.samples16(), b.samples16()), 12.0);
}

// The sound of any input to WAVE: the AVI's PCM as stored, a list of it
// twice, and converted by the sound switches; a still has no sound to give.
TEST_F(OrvoconvOutputs, SoundOfAnyInputToWave) {
    const std::string avi = dir_.file("out.avi");
    auto r = run_shell(tool_command("orvoconv", {movie_, avi}));
    ASSERT_EQ(r.status, 0) << r.out;
    fwtest::AviWalk walk(fwtest::read_all(avi));
    std::vector<uint8_t> pcm;
    for (const auto& [at, n] : walk.odml_chunks(1)) {
        const auto d = walk.data(at, n);
        pcm.insert(pcm.end(), d.begin(), d.end());
    }
    ASSERT_EQ(pcm.size(), 5u * 88200 / 25);
    const std::string wav = dir_.file("avi.wav");
    r = run_shell(tool_command("orvoconv", {avi, wav}));
    ASSERT_EQ(r.status, 0) << r.out;
    auto bytes = fwtest::read_all(wav);
    ASSERT_EQ(bytes.size(), 44 + pcm.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 44, bytes.end()), pcm);

    {
        std::ofstream list(dir_.file("twice.lst"));
        list << '"' << avi << "\"\n\"" << wav << "\"\n";
    }
    r = run_shell(tool_command("orvoconv", {dir_.file("twice.lst"), dir_.file("twice.wav")}));
    ASSERT_EQ(r.status, 0) << r.out;
    bytes = fwtest::read_all(dir_.file("twice.wav"));
    ASSERT_EQ(bytes.size(), 44 + 2 * pcm.size());
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), bytes.begin() + 44));
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), bytes.begin() + 44 + pcm.size()));

    // 22050 Hz stereo 16-bit to 11025 Hz mono 8-bit, from 100 ms on.
    r = run_shell(tool_command("orvoconv", {avi, dir_.file("small.wav"), "/r11025", "/b8", "/c1", "/j100"}));
    ASSERT_EQ(r.status, 0) << r.out;
    bytes = fwtest::read_all(dir_.file("small.wav"));
    EXPECT_EQ(fwtest::le32(bytes, 24), 11025u);
    EXPECT_EQ(fwtest::le32(bytes, 22) & 0xFFFF, 1u);
    EXPECT_EQ(fwtest::le32(bytes, 34) & 0xFFFF, 8u);
    EXPECT_EQ(fwtest::le32(bytes, 40), (5u * 22050 / 25 - 2205) / 2);

    r = run_shell(tool_command("orvoconv", {avi, dir_.file("bad.wav"), "/b12"}));
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("give 8 or 16"), std::string::npos) << r.out;
    fwtest::write_file(dir_.file("text.txt"), std::vector<uint8_t>(100, 'x'));
    r = run_shell(tool_command("orvoconv", {dir_.file("text.txt"), dir_.file("none.wav")}));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Error opening the audio input file."), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(dir_.file("none.wav")));
}

// 8-bit stills (a numbered GIF sequence) to an FLC: PIL reads every frame.
TEST_F(OrvoconvOutputs, StillsToFlic) {
    for (int i = 0; i < 3; ++i) {
        char draw[96];
        std::snprintf(draw, sizeof draw,
                      "convert -size 32x16 xc:red -fill blue -draw 'rectangle %d,2 %d,10' -type palette ",
                      i * 4, i * 4 + 8);
        char gif[8] = "g0.gif";
        gif[1] = static_cast<char>('0' + i);
        std::string line = draw;
        line += shell_quoted(dir_.file(gif));
        const auto r = run_shell(line);
        ASSERT_EQ(r.status, 0) << r.out;
    }
    const std::string flc = dir_.file("anim.flc");
    auto r = run_shell(tool_command("orvoconv", {dir_.file("g?.gif*0-2"), flc, "/z1", "/f10"}));
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string script =
        "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
        "print(im.n_frames, im.size)\n";
    r = run_shell(std::string(fwtest::kPython) + " -c " + shell_quoted(script) + " " + shell_quoted(flc));
    EXPECT_EQ(r.out, "3 (32, 16)\n");
    // 10 frames per second: a period of 10000 / 100000 s in the creator field.
    const auto header = fwtest::read_all(flc);
    int32_t creator;
    std::memcpy(&creator, &header[26], 4);
    EXPECT_EQ(creator, -10000);
}

// True-colour stills, scaled, to an FLC through new palettes: PIL reads the
// scaled frames with their colours.
TEST_F(OrvoconvOutputs, ScaledTrueColourStillsToFlic) {
    for (int i = 0; i < 3; ++i) {
        char line[160];
        std::snprintf(
            line, sizeof line,
            "convert -size 32x16 xc:'rgb(200,30,20)' -fill 'rgb(20,40,220)' -draw 'rectangle %d,2 %d,10' "
            "PNG24:",
            i * 4, i * 4 + 8);
        std::string command = line;
        char name[8] = "t0.png";
        name[1] = static_cast<char>('0' + i);
        command += shell_quoted(dir_.file(name));
        const auto r = run_shell(command);
        ASSERT_EQ(r.status, 0) << r.out;
    }
    const std::string flc = dir_.file("scaled.flc");
    auto r =
        run_shell(tool_command("orvoconv", {dir_.file("t?.png*0-2"), flc, "/z102", "/f10", "/(-2", "/)-2"}));
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string script =
        "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
        "print(im.n_frames, im.size, im.convert('RGB').getpixel((63, 31)))\n";
    r = run_shell(std::string(fwtest::kPython) + " -c " + shell_quoted(script) + " " + shell_quoted(flc));
    // 200, 30, 20 counted in six bits and widened again: 203, 28, 20.
    EXPECT_EQ(r.out, "3 (64, 32) (203, 28, 20)\n");
}

// Outputs that can't be made leave the older file as it was.
TEST_F(OrvoconvOutputs, RefusalsKeepTheOlderOutput) {
    struct Case {
        const char* name;
        std::vector<std::string> extra;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {"true colour to GIF", {"/o"}, 1, "Unsupported output file type or color depth."},
        {"existing output without /o", {}, 130, "exists, overwrite?"},
        {"FLC from true colour", {"/o"}, 1, "Unsupported output file type or color depth."},
    };
    const char* outputs[] = {"keep.gif", "keep.avi", "keep"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const std::string out = dir_.file(outputs[i]);
        std::ofstream(out) << "older";
        std::vector<std::string> args{movie_, out};
        args.insert(args.end(), cases[i].extra.begin(), cases[i].extra.end());
        const auto r = run_shell(tool_command("orvoconv", args), "/dev/null");
        EXPECT_EQ(r.status, cases[i].status) << r.out;
        EXPECT_NE(r.out.find(cases[i].message), std::string::npos) << r.out;
        EXPECT_EQ(fwtest::read_all(out).size(), 5u);
    }
}

}  // namespace

namespace {

// The converter dialog writes /v when only sound is converted, and picture
// switches whatever the output; each reaches the program and is either used
// or named, never dropped without a word.
TEST_F(OrvoconvOutputs, DialogSwitchesAreUsedOrNamed) {
    struct Case {
        const char* name;
        const char* output;
        std::vector<std::string> extra;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {"sound only to WAVE", "only.wav", {"/v", "/o"}, 0, nullptr},
        {"sound only to Y4M", "pictures.y4m", {"/v", "/o"}, 2, "Switch /v (sound only) needs a .wav output"},
        {"crop on a WAVE", "crop.wav", {"/x8", "/o"}, 2, "Switch /x8 is for picture outputs"},
        {"sound only to AVI", "both.avi", {"/v", "/o"}, 0, "Switch /v (sound only) is not available"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{movie_, dir_.file(c.output)};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const auto r = run_shell(tool_command("orvoconv", args), "/dev/null");
        EXPECT_EQ(r.status, c.status) << r.out;
        if (c.message) {
            EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        }
        EXPECT_EQ(fs::exists(dir_.file(c.output)), c.status == 0);
    }
}

}  // namespace
