// AVI output: read back frame for frame through both indexes by a small
// independent parser and by our own AVI frame and sound sources, and
// described by mediainfo.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "kvt_sound.h"
#include "kvtutil/output/output_record.h"
#include "output_test_support.h"
#include "tests/input/input_test_support.h"
#include "tests/support/avi_walk.h"
#include "tests/support/test_env.h"

namespace {

using namespace fwtest;
namespace fs = std::filesystem;

std::string mediainfo(const std::string& inform, const std::string& file) {
    std::string out =
        run_shell("mediainfo " + shell_quoted("--Inform=" + inform) + " " + shell_quoted(file)).out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// The bottom-up, 4-byte padded rows a DIB frame of the picture holds.
std::vector<uint8_t> dib_of(const std::vector<uint8_t>& rgb, uint32_t width, uint32_t height) {
    const uint32_t row = (width * 3 + 3) & ~3u;
    std::vector<uint8_t> out(size_t{row} * height, 0);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* s = &rgb[(size_t{y} * width + x) * 3];
            uint8_t* d = &out[size_t{height - 1 - y} * row + x * 3];
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
        }
    return out;
}

// A sound byte pattern that shows any lost or shifted byte.
std::vector<uint8_t> sound_bytes(uint64_t from, uint32_t n) {
    std::vector<uint8_t> s(n);
    for (uint32_t i = 0; i < n; ++i) s[i] = static_cast<uint8_t>((from + i) * 7 + ((from + i) >> 8));
    return s;
}

struct Written {
    std::vector<std::vector<uint8_t>> frames;  // the chunk data each frame should have (DIB)
    std::vector<uint8_t> sound;
    uint64_t size = 0;
};

// Writes `frames` frames, submitting the sound asked for before each one.
Written write_movie(const std::string& name, uint32_t width, uint32_t height, uint32_t frames,
                    bool true_colour, uint32_t rate_num, uint32_t rate_den, bool sound) {
    Written out;
    const uint32_t pitch = width + 3;
    OutputWriter* w = OGFileCreate(nullptr, name.c_str(), frames, rate_num, rate_den, width, height, pitch,
                                   Messages::record, OGFILE_OVERWRITE, true_colour ? 0 : 1);
    EXPECT_NE(w, nullptr);
    if (!w) return out;
    EXPECT_EQ(w->avi, 1u);
    EXPECT_EQ(w->kind, OUTPUT_AVI);
    for (uint32_t f = 0; f < frames; ++f) {
        if (sound) {
            const uint32_t n = OGFilePutSoundAmount(w, 22050, 16, 2);
            const auto s = sound_bytes(out.sound.size(), n);
            OGFilePutSound(w, s.data(), n);
            out.sound.insert(out.sound.end(), s.begin(), s.end());
        }
        if (true_colour) {
            const auto px = colour_frame(width, height, pitch, f);
            OGFilePut(w, px.data(), nullptr);
            out.frames.push_back(dib_of(rgb_of(px, width, height, pitch), width, height));
        } else {
            const auto px = index_frame(width, height, pitch, f);
            const auto pal = test_palette(f / 4);  // the palette changes every 4 frames
            OGFilePut(w, px.data(), pal.data());
            const uint32_t row = (width + 3) & ~3u;
            std::vector<uint8_t> dib(size_t{row} * height, 0);
            for (uint32_t y = 0; y < height; ++y)
                std::memcpy(&dib[size_t{height - 1 - y} * row], &px[size_t{y} * pitch], width);
            out.frames.push_back(dib);
        }
        EXPECT_EQ(w->error, 0u);
    }
    out.size = OGFileClose(w);
    EXPECT_EQ(out.size, fs::file_size(name));
    return out;
}

void expect_frames_back(const AviWalk& avi, const Written& w, const char* id) {
    const auto odml = avi.odml_chunks(0);
    ASSERT_EQ(odml.size(), w.frames.size());
    for (size_t f = 0; f < odml.size(); ++f) {
        EXPECT_EQ(avi.data(odml[f].first, odml[f].second), w.frames[f]) << "frame " << f;
        EXPECT_EQ(avi.text(odml[f].first - 8), id);
    }
}

struct MovieCase {
    const char* label;
    bool true_colour;
    const char* video_inform;  // mediainfo's Video line
};

class AviMovies : public ::testing::TestWithParam<MovieCase> {};

TEST_P(AviMovies, FramesAndSoundReadBack) {
    const MovieCase& c = GetParam();
    ScratchDir dir;
    const std::string name = dir.file("movie.avi");
    const Written w = write_movie(name, 13, 7, 30, c.true_colour, 15, 1, true);
    AviWalk avi(read_all(name));
    ASSERT_TRUE(avi.ok());
    expect_frames_back(avi, w, "00db");
    // idx1 holds the same frames.
    const auto idx1 = avi.idx1_chunks("00db");
    ASSERT_EQ(idx1.size(), w.frames.size());
    for (size_t f = 0; f < idx1.size(); ++f) EXPECT_EQ(avi.data(idx1[f].first, idx1[f].second), w.frames[f]);
    // Sound, in order, through the OpenDML index of stream 1.
    std::vector<uint8_t> sound;
    for (const auto& [at, n] : avi.odml_chunks(1)) {
        const auto d = avi.data(at, n);
        sound.insert(sound.end(), d.begin(), d.end());
    }
    EXPECT_EQ(sound, w.sound);
    // 30 frames at 15 per second: 2 s of sound, plus nothing past it.
    EXPECT_EQ(w.sound.size(), 2u * 88200u);
    // 8-bit movies carry palette changes.
    EXPECT_EQ(avi.all("00pc").size(), c.true_colour ? 0u : 7u);

    EXPECT_EQ(mediainfo("Video;%FrameCount%|%Width%|%Height%|%FrameRate%|%Format%|%BitDepth%", name),
              c.video_inform);
    EXPECT_EQ(mediainfo("Audio;%Format%|%SamplingRate%|%Channel(s)%|%BitDepth%|%Duration%", name),
              "PCM|22050|2|16|2000");
}

// Our AVI reader gives back every picture exactly, the rate and the frame
// count; our sound source gives back every sound byte. 8-bit frames are
// compared as the indices stored (the reader keeps the stream's first colour
// table: palette-change chunks are not applied), true colour as RGB.
void expect_read_back_by_us(const std::string& name, uint32_t width, uint32_t height, uint32_t frames,
                            bool true_colour, const std::vector<uint8_t>& sound) {
    Source fs(open_plain(name, true_colour ? 0 : 1));
    ASSERT_TRUE(fs);
    EXPECT_EQ(fs->kind, FRAME_SOURCE_AVI);
    EXPECT_EQ(fs->frame_count, frames);
    EXPECT_EQ(fs->output_width, width);
    EXPECT_EQ(fs->output_height, height);
    EXPECT_EQ(fs->has_sound, sound.empty() ? 0u : 1u);
    const uint32_t pitch = width + 3;
    for (uint32_t f = 0; f < frames; ++f) {
        ASSERT_EQ(GFileGet(fs.get(), 0, 0, 0, 100, 1.0f, 0), 1u) << "frame " << f;
        if (true_colour) {
            ASSERT_EQ(delivered_rgb(*fs), rgb_of(colour_frame(width, height, pitch, f), width, height, pitch))
                << "frame " << f;
            continue;
        }
        const auto want = index_frame(width, height, pitch, f);
        for (uint32_t y = 0; y < height; ++y)
            ASSERT_TRUE(std::equal(want.begin() + size_t{y} * pitch, want.begin() + size_t{y} * pitch + width,
                                   fs->output + size_t{y} * fs->output_pitch))
                << "frame " << f << " row " << y;
    }
    if (sound.empty()) return;
    SoundSource* s = SFileOpen(name.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
    ASSERT_NE(s, nullptr);
    std::vector<uint8_t> got(sound.size() + 64);
    uint32_t n = 0, more = 0;
    while ((more = SFileGet(s, got.data() + n, static_cast<uint32_t>(got.size()) - n)) > 0) n += more;
    got.resize(n);
    EXPECT_EQ(got, sound);
    SFileClose(s);
}

TEST_P(AviMovies, OurReadersReadItBack) {
    const MovieCase& c = GetParam();
    ScratchDir dir;
    const std::string name = dir.file("movie.avi");
    const Written w = write_movie(name, 13, 7, 30, c.true_colour, 15, 1, true);
    expect_read_back_by_us(name, 13, 7, 30, c.true_colour, w.sound);
    Source fs(open_plain(name));
    ASSERT_TRUE(fs);
    EXPECT_EQ(fs->source_num * 1u, 15u * fs->source_den);
}

INSTANTIATE_TEST_SUITE_P(Depths, AviMovies,
                         ::testing::Values(MovieCase{"rgb24", true, "30|13|7|15.000|RGB|8"},
                                           MovieCase{"palette8", false, "30|13|7|15.000|RGB|8"}),
                         [](const auto& info) { return std::string(info.param.label); });

// The sound asked for: the preload first (0.75 s in whole groups of 4
// samples), then one frame's worth per submission in whole sample blocks, and
// never more than the movie's length holds.
TEST(AviSound, AmountsFollowTheFrames) {
    struct Case {
        uint32_t num, den, rate, bits, channels, frames;
        std::vector<uint32_t> amounts;  // the first few answers
    };
    const Case cases[] = {
        {15, 1, 22050, 16, 2, 100, {16540 * 4, 5880, 5880}},
        {30000, 1001, 44100, 16, 2, 100, {33076 * 4, 5884, 5884, 5888}},
        {25, 1, 11025, 8, 1, 100, {8268, 441, 441}},
        {1, 1, 8000, 16, 1, 1, {12000, 4000, 0}},  // one frame: only 1 s of sound fits
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        OutputWriter* w = OGFileCreate(nullptr, dir.file("s.avi").c_str(), c.frames, c.num, c.den, 4, 4, 4,
                                       nullptr, OGFILE_OVERWRITE, 0);
        ASSERT_NE(w, nullptr);
        std::vector<uint32_t> got;
        for (size_t i = 0; i < c.amounts.size(); ++i) {
            const uint32_t n = OGFilePutSoundAmount(w, c.rate, c.bits, c.channels);
            got.push_back(n);
            std::vector<uint8_t> s(n);
            OGFilePutSound(w, s.data(), n);
        }
        EXPECT_EQ(got, c.amounts) << c.num << "/" << c.den << " " << c.rate;
        OGFileClose(w);
    }
}

TEST(AviSound, OnlyAviTakesSound) {
    ScratchDir dir;
    OutputWriter* w = OGFileCreate(nullptr, dir.file("a.png").c_str(), 2, 1, 1, 4, 4, 4, nullptr, 2, 0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->avi, 0u);
    EXPECT_EQ(OGFilePutSoundAmount(w, 22050, 16, 2), 0u);
    OGFilePutSound(w, "abcd", 4);
    EXPECT_EQ(w->error, 0u);
    OGFileClose(w);
}

TEST(AviSound, UnusableFormatIsReported) {
    ScratchDir dir;
    OutputWriter* w =
        OGFileCreate(nullptr, dir.file("a.avi").c_str(), 2, 1, 1, 4, 4, 4, Messages::record, 2, 0);
    ASSERT_NE(w, nullptr);
    Messages::seen.clear();
    EXPECT_EQ(OGFilePutSoundAmount(w, 22050, 12, 2), 0u);
    ASSERT_EQ(Messages::seen.size(), 1u);
    EXPECT_EQ(Messages::seen[0],
              (std::pair<std::string, uint32_t>{"Error creating the output sound track.", 2}));
    OGFileClose(w);
}

// With a small RIFF limit the movie runs over several RIFF segments: every
// frame stays reachable through the OpenDML indexes, idx1 covers the first
// segment, and mediainfo counts them all.
TEST(AviOpenDml, SegmentsKeepEveryFrame) {
    ScratchDir dir;
    const std::string name = dir.file("long.avi");
    fw::output::avi_codec_choice().riff_limit = 128 * 1024;
    const Written w = write_movie(name, 64, 48, 40, true, 25, 1, true);
    fw::output::avi_codec_choice().riff_limit = fw::output::AviWriter::kRiffLimit;
    AviWalk avi(read_all(name));
    ASSERT_TRUE(avi.ok());
    EXPECT_EQ(avi.all("RIFF:AVI ").size(), 1u);
    EXPECT_GE(avi.all("RIFF:AVIX").size(), 2u);
    for (const AviChunk& riff : avi.chunks())
        if (riff.id.rfind("RIFF:", 0) == 0) {
            EXPECT_LE(riff.size + 4, 128u * 1024);
        }
    expect_frames_back(avi, w, "00db");
    const auto idx1 = avi.idx1_chunks("00db");
    EXPECT_GT(idx1.size(), 0u);
    EXPECT_LT(idx1.size(), w.frames.size());
    // The main header counts the first segment's frames, the OpenDML header all.
    const auto avih = avi.all("avih");
    ASSERT_EQ(avih.size(), 1u);
    EXPECT_EQ(avi.u32(avih[0].offset + 16), idx1.size());
    EXPECT_EQ(avi.u32(avi.all("dmlh")[0].offset), 40u);
    EXPECT_EQ(mediainfo("Video;%FrameCount%", name), "40");
    EXPECT_EQ(mediainfo("Audio;%Duration%", name), "1600");
    expect_read_back_by_us(name, 64, 48, 40, true, w.sound);
}

// Motion JPEG: every frame is a JPEG picture of the frame, as close to it as
// ImageMagick's own JPEG of the same quality.
TEST(AviMjpeg, FramesAreJpegPictures) {
    ScratchDir dir;
    const std::string name = dir.file("mjpeg.avi");
    OGFileSetAVICodec(OGFILE_AVI_MJPEG, 90);
    const Written w = write_movie(name, 32, 16, 5, true, 25, 1, false);
    OGFileSetAVICodec(OGFILE_AVI_UNCOMPRESSED, 90);
    EXPECT_EQ(mediainfo("Video;%FrameCount%|%Width%|%Height%|%Format%|%CodecID%", name), "5|32|16|JPEG|MJPG");
    AviWalk avi(read_all(name));
    const auto frames = avi.odml_chunks(0);
    ASSERT_EQ(frames.size(), 5u);
    const auto px = colour_frame(32, 16, 35, 4);
    write_ppm(dir.file("want.ppm"), rgb_of(px, 32, 16, 35), 32, 16);
    const auto last = avi.data(frames[4].first, frames[4].second);
    std::ofstream(dir.file("last.jpg"), std::ios::binary)
        .write(reinterpret_cast<const char*>(last.data()), last.size());
    run_shell("convert " + shell_quoted(dir.file("want.ppm")) + " -quality 90 -sampling-factor 2x2 " +
              shell_quoted(dir.file("ref.jpg")));
    const ToolRun r = run_shell("compare -metric PSNR " + shell_quoted(dir.file("ref.jpg")) + " " +
                                shell_quoted(dir.file("last.jpg")) + " null:");
    EXPECT_TRUE(r.out == "inf" || std::atof(r.out.c_str()) > 40.0) << r.out;
}

// A movie that can't be created is reported; an older file stays as it was.
TEST(AviOutput, CreateFailureLeavesOlderFile) {
    ScratchDir dir;
    const std::string name = dir.file("old.avi");
    std::ofstream(name) << "older";
    fs::create_directory(name + ".tmp");
    Messages::seen.clear();
    EXPECT_EQ(OGFileCreate(nullptr, name.c_str(), 2, 1, 1, 4, 4, 4, Messages::record, 2, 0), nullptr);
    ASSERT_EQ(Messages::seen.size(), 1u);
    EXPECT_EQ(Messages::seen[0].first, "Error creating the output AVI file.");
    EXPECT_EQ(read_all(name).size(), 5u);
}

}  // namespace
