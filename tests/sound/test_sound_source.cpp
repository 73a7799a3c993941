// Sound sources: the conversions of rate, width and channels sample for
// sample, exact lengths between the common rates, the part chosen by start
// and end, lists and numbered sequences without a sample lost or repeated,
// the sound of Zembra, Orvo and AVI movies, resets, and the switches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "kvt_sound.h"
#include "tests/sound/sound_test_files.h"
#include "tests/support/test_env.h"

namespace {

using namespace fwtest;

int16_t s16(const std::vector<uint8_t>& b, size_t i) {
    return static_cast<int16_t>(b[2 * i] | b[2 * i + 1] << 8);
}

// A ramp with a chosen step: frame i holds base + step * i on every channel.
std::vector<uint8_t> ramp(uint32_t frames, uint32_t channels, int32_t step, int32_t base = -16000) {
    std::vector<uint8_t> b;
    for (uint32_t i = 0; i < frames; ++i)
        for (uint32_t c = 0; c < channels; ++c)
            push_le(b, static_cast<uint16_t>(base + step * int32_t(i)), 2);
    return b;
}

class SoundSourceTest : public ::testing::Test {
protected:
    std::string wave(const std::string& name, const WaveSpec& w) {
        const std::string path = dir_.file(name);
        write_wave(path, w);
        return path;
    }
    ScratchDir dir_;
};

TEST_F(SoundSourceTest, HalfRateEightBitMonoAveragesPairs) {
    const std::vector<uint8_t> pcm = noise_pcm16(1001, 2, 3);
    const std::string path = wave("a.wav", pcm_wave(22050, 16, 2, pcm));
    SoundPtr s(SFileOpen(path.c_str(), 11025, 8, 1, 0, 0, 0, 0, 0, 0, nullptr));
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->type_name, "Wave");
    EXPECT_EQ(s->output_frame_bytes, 1u);
    const std::vector<uint8_t> out = read_all(s.get());
    ASSERT_EQ(out.size(), 500u);  // 1001 frames at half the rate: 500 whole frames
    for (size_t k = 0; k < out.size(); ++k) {
        const int32_t left = (s16(pcm, 4 * k) + s16(pcm, 4 * k + 2)) / 2;
        const int32_t right = (s16(pcm, 4 * k + 1) + s16(pcm, 4 * k + 3)) / 2;
        ASSERT_EQ(out[k], static_cast<uint8_t>((left + right) / 2 / 256 + 128)) << k;
    }
}

TEST_F(SoundSourceTest, FourTimesRateInterpolatesThreeBetween) {
    const std::string path = wave("a.wav", pcm_wave(11025, 16, 1, ramp(100, 1, 64)));
    SoundPtr s(SFileOpen(path.c_str(), 44100, 0, 0, 0, 0, 0, 0, 0, 0, nullptr));
    ASSERT_NE(s, nullptr);
    const std::vector<uint8_t> out = read_all(s.get(), 6);
    ASSERT_EQ(out.size(), 400u * 2);
    for (size_t k = 0; k < 400; ++k) {
        // The last input frame holds: nothing follows it to reach for.
        const int32_t want = k < 396 ? -16000 + 16 * int32_t(k) : -16000 + 64 * 99;
        ASSERT_EQ(s16(out, k), want) << k;
    }
}

struct WidthCase {
    uint16_t in_bits, in_channels;
    std::vector<uint8_t> pcm;
    uint32_t out_bits, out_channels;
    std::vector<uint8_t> want;
};

class Widths : public SoundSourceTest, public ::testing::WithParamInterface<WidthCase> {};

TEST_P(Widths, SamplesConvert) {
    const WidthCase& c = GetParam();
    const std::string path = wave("w.wav", pcm_wave(8000, c.in_bits, c.in_channels, c.pcm));
    SoundPtr s(SFileOpen(path.c_str(), 0, c.out_bits, c.out_channels, 0, 0, 0, 0, 0, 0, nullptr));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(read_all(s.get()), c.want);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Widths,
    ::testing::Values(
        // 8-bit to 16-bit: (byte - 128) * 256.
        WidthCase{8, 2, {0, 255, 128, 129}, 16, 2, {0x00, 0x80, 0x00, 0x7F, 0x00, 0x00, 0x00, 0x01}},
        // 16-bit to 8-bit: value / 256 towards zero, plus 128.
        WidthCase{16,
                  1,
                  {0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00, 0x80, 0xFF, 0x7F},
                  8,
                  1,
                  {128, 127, 127, 128, 0, 255}},
        // Mono to stereo repeats; stereo to mono takes the mean towards zero.
        WidthCase{16, 1, {0x34, 0x12}, 16, 2, {0x34, 0x12, 0x34, 0x12}},
        WidthCase{16, 2, {0xFF, 0xFF, 0x00, 0x00, 0x03, 0x00, 0x04, 0x00}, 16, 1, {0x00, 0x00, 0x03, 0x00}},
        // 8-bit stereo to 8-bit mono.
        WidthCase{8, 2, {0, 255, 10, 20}, 8, 1, {128, 15}}));

// Every pair of the common rates: the duration is kept to the sample
// (floor(frames * out / in)), reading in small pieces gives the same bytes as
// reading in large ones and again after a reset, and a ramp stays on time to
// its end.
using RatePair = std::tuple<uint32_t, uint32_t>;
class RateLengths : public SoundSourceTest, public ::testing::WithParamInterface<RatePair> {};

TEST_P(RateLengths, DurationKeptToTheSample) {
    const auto [in, out] = GetParam();
    const uint32_t frames = in * 7 / 10 + 3;  // the ramp stays within 16 bits
    const std::string path = wave("r.wav", pcm_wave(in, 16, 2, ramp(frames, 2, 1)));
    SoundPtr s(SFileOpen(path.c_str(), out, 16, 2, 0, 0, 0, 0, 0, 0, nullptr));
    ASSERT_NE(s, nullptr);
    const uint64_t want_frames = uint64_t{frames} * out / in;
    EXPECT_EQ(s->output_bytes, want_frames * 4);
    const std::vector<uint8_t> big = read_all(s.get(), 1 << 16);
    ASSERT_EQ(big.size(), want_frames * 4);
    EXPECT_EQ(s->end_reached, 1u);
    SFileReset(s.get());
    EXPECT_EQ(s->end_reached, 0u);
    EXPECT_EQ(read_all(s.get(), 4 * 7), big);
    // Output frame k plays at input position k * in / out.
    const double ratio = double(in) / out;
    for (size_t k = 0; k < want_frames; ++k) {
        const double at = std::min(k * ratio, double(frames - 1));
        ASSERT_NEAR(s16(big, 2 * k) + 16000, at, ratio + 1.0) << k;
    }
}

INSTANTIATE_TEST_SUITE_P(CommonRates, RateLengths,
                         ::testing::Combine(::testing::Values(8000u, 11025u, 22050u, 32000u, 44100u, 48000u),
                                            ::testing::Values(8000u, 11025u, 22050u, 32000u, 44100u,
                                                              48000u)));

struct Part {
    int32_t start, end;
    uint32_t first, frames;  // the first frame delivered and how many
};

class Parts : public SoundSourceTest, public ::testing::WithParamInterface<Part> {};

// A 1000 Hz mono ramp of 3000 frames: frame i is i - 16000.
TEST_P(Parts, StartAndEndSelect) {
    const Part& p = GetParam();
    const std::string path = wave("p.wav", pcm_wave(1000, 16, 1, ramp(3000, 1, 1)));
    SoundPtr s(SFileOpen(path.c_str(), 0, 0, 0, p.start, p.end, 0, 0, 0, 0, nullptr));
    ASSERT_NE(s, nullptr);
    const std::vector<uint8_t> out = read_all(s.get());
    ASSERT_EQ(out.size(), p.frames * 2u);
    EXPECT_EQ(s->end_reached, 1u);
    if (p.frames) {
        EXPECT_EQ(s16(out, 0), int32_t(p.first) - 16000);
    }
    SFileReset(s.get());
    EXPECT_EQ(read_all(s.get(), 2), out);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Parts,
    ::testing::Values(Part{0, 0, 0, 3000}, Part{1000, 0, 1000, 2000}, Part{1000, 2000, 1000, 1000},
                      Part{1000, 500, 1000, 2000},  // an end before the start is ignored
                      Part{0, 3500, 0, 3000}, Part{2999, 0, 2999, 1},
                      Part{5000, 0, 0, 0},           // a start past the end leaves nothing
                      Part{-500, -700, 500, 200}));  // a WAVE file has no frames: made positive

TEST_F(SoundSourceTest, ExtensionAddedAndListOfMembersInTheFirstMembersFormat) {
    // Three members at other rates and widths; the first fixes the format.
    const std::string a = wave("a.wav", pcm_wave(22050, 16, 2, noise_pcm16(2205, 2, 1)));
    const std::string b = wave("b.wav", pcm_wave(11025, 8, 1, std::vector<uint8_t>(1500, 77)));
    const std::string c = wave("c.wav", pcm_wave(44100, 16, 1, noise_pcm16(4411, 1, 2)));
    write_text(dir_.file("all.lst"), "# three sounds\n" + a + "\n\"" + b + "\"\n\n" + c + "\n");
    std::vector<uint8_t> joined;
    for (const std::string& m : {a, b, c}) {
        SoundPtr one(SFileOpen(m.c_str(), 22050, 16, 2, 0, 0, 0, 0, 0, 0, nullptr));
        ASSERT_NE(one, nullptr);
        const std::vector<uint8_t> part = read_all(one.get());
        EXPECT_EQ(part.size(), one->output_bytes);
        joined.insert(joined.end(), part.begin(), part.end());
    }
    SoundPtr list(SFileOpen(dir_.file("all.lst").c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr));
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->type_name, "List");
    EXPECT_EQ(list->kind, SOUND_SOURCE_LIST);
    EXPECT_EQ(list->output_rate, 22050u);
    EXPECT_EQ(list->output_channels, 2u);
    EXPECT_EQ(list->output_bytes, joined.size());
    EXPECT_EQ(read_all(list.get(), 4 * 333), joined);
    SFileReset(list.get());
    EXPECT_EQ(read_all(list.get(), 1 << 16), joined);

    // A start inside the second member: the same bytes from there on.
    for (int32_t start_ms : {0, 99, 100, 101, 150, 250}) {
        SoundPtr part(SFileOpen(dir_.file("all.lst").c_str(), 0, 0, 0, start_ms, 0, 0, 0, 0, 0, nullptr));
        ASSERT_NE(part, nullptr);
        const size_t skip = size_t(start_ms) * 22050 / 1000 * 4;
        EXPECT_EQ(read_all(part.get(), 4 * 50), std::vector<uint8_t>(joined.begin() + skip, joined.end()))
            << start_ms;
    }
}

TEST_F(SoundSourceTest, SequenceAndEntryParts) {
    std::vector<uint8_t> joined;
    for (int n = 1; n <= 3; ++n) {
        const std::vector<uint8_t> pcm = noise_pcm16(1000, 1, n);
        wave("snd0" + std::to_string(n) + ".wav", pcm_wave(1000, 16, 1, pcm));
        joined.insert(joined.end(), pcm.begin(), pcm.end());
    }
    SoundPtr seq(SFileOpen(dir_.file("snd??.wav*1-3").c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr));
    ASSERT_NE(seq, nullptr);
    EXPECT_EQ(read_all(seq.get(), 62), joined);

    // An entry's negative /S and /E are milliseconds; /L repeats the line.
    std::string line = dir_.file("snd02.wav");
    line.insert(0, 1, '"');
    line.append("\" /S-100 /E-300 /L2\n");
    write_text(dir_.file("parts.lst"), line);
    SoundPtr list(SFileOpen(dir_.file("parts.lst").c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr));
    ASSERT_NE(list, nullptr);
    std::vector<uint8_t> want(joined.begin() + 2000 + 200, joined.begin() + 2000 + 600);
    want.insert(want.end(), want.begin(), want.end());
    EXPECT_EQ(read_all(list.get()), want);
}

TEST_F(SoundSourceTest, RawFileWithSkip) {
    const std::vector<uint8_t> pcm = noise_pcm16(500, 2, 9);
    std::vector<uint8_t> file = pcm;
    file.insert(file.begin(), 37, 0xEE);
    write_file(dir_.file("pcm.raw"), file);
    const uint32_t format = 22050 << 3 | SOUND_RAW_16BIT | SOUND_RAW_STEREO;
    SoundPtr s(SFileOpen(dir_.file("pcm.raw").c_str(), 0, 0, 0, 0, 0, 0, format, 37, 0, nullptr));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->input_rate, 22050u);
    EXPECT_EQ(read_all(s.get()), pcm);
}

struct LineCase {
    const char* line;
    uint32_t rate, bits, channels;
    int32_t start, end;
    uint32_t track, raw;
    uint64_t skip;
    const char* rest;
};

class CommandLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(CommandLines, SwitchesReadAndRemoved) {
    const LineCase& c = GetParam();
    std::string line = c.line;
    uint32_t rate = 9, bits = 9, channels = 9, track = 9, raw = 9;
    int32_t start = 9, end = 9;
    uint64_t skip = 9;
    SFileCommandLine(line.data(), &rate, &bits, &channels, &start, &end, &track, &raw, &skip);
    EXPECT_EQ(rate, c.rate);
    EXPECT_EQ(bits, c.bits);
    EXPECT_EQ(channels, c.channels);
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(end, c.end);
    EXPECT_EQ(track, c.track);
    EXPECT_EQ(raw, c.raw);
    EXPECT_EQ(skip, c.skip);
    line.resize(std::strlen(line.c_str()));
    line.erase(line.find_last_not_of(' ') + 1);
    EXPECT_EQ(line.substr(line.find_first_not_of(' ')), c.rest);
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandLines,
                         ::testing::Values(LineCase{"a.wav", 0, 0, 0, 0, 0, 0, 0, 0, "a.wav"},
                                           LineCase{"a.wav /r44100 /b8 /c1 /s-3 /e2000 /t2", 44100, 8, 1, -3,
                                                    2000, 2, 0, 0, "a.wav"},
                                           // /Y3 with /D22050: 16-bit mono at 22050 Hz.
                                           LineCase{"x /y3 /d22050 /k100", 0, 0, 0, 0, 0, 0, 22050 * 8 + 2,
                                                    100, "x"},
                                           LineCase{"x /y1", 0, 0, 0, 0, 0, 0, 11025 * 8, 0, "x"},
                                           LineCase{"x /y4 /d8000", 0, 0, 0, 0, 0, 0, 8000 * 8 + 3, 0, "x"},
                                           // Out of range: no raw format and no skip.
                                           LineCase{"x /y6 /k100", 0, 0, 0, 0, 0, 0, 0, 0, "x"}));

}  // namespace
