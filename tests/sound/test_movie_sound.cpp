// Sound sources over QuickTime/MP4 sound tracks and AVI MPEG audio: PCM of
// every stored kind comes out as the same PCM in a WAVE file does, with the
// same conversions, selections and exact lengths; MP3 in an AVI decodes to
// what the mpg123 adapter gives on the raw stream; damaged or unusable
// movies are refused with the open error and the reason.
#include <gtest/gtest.h>

#include <cstring>

#include "kvtutil/input/sound/packet_sound.h"
#include "tests/sound/sound_test_files.h"
#include "tests/support/avi_writer.h"
#include "tests/support/mp3_frames.h"
#include "tests/support/mp4_writer.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"

namespace {

using namespace fwtest;

struct Messages {
    Messages() { sound_messages().clear(); }
    std::string errors() const {
        std::string all;
        for (const auto& [text, kind] : sound_messages())
            if (kind == MESSAGE_ERROR) all += text;
        return all;
    }
};

// 20 frames at 25 per second (40 ms each); the sound reader never decodes
// the pictures, so any bytes do.
Mp4Video stand_in_video() {
    Mp4Video v;
    v.width = 16, v.height = 16;
    for (int i = 0; i < 20; ++i)
        v.units.push_back({0, 0, 0, 1, 0x65, uint8_t(i), 0x80}), v.key.push_back(i == 0);
    return v;
}

// 0.8 s at 8000 Hz: as long as the stand-in video.
constexpr uint32_t kRate = 8000, kFrames = 6400;

// The movie's PCM as stored for a format, from 16-bit little-endian samples.
std::vector<uint8_t> stored_as(const char* format, uint32_t bits, const std::vector<uint8_t>& le16) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < le16.size(); i += 2) {
        if (bits == 8) {
            out.push_back(static_cast<uint8_t>(le16[i + 1] ^ 0x80));  // 'raw ': unsigned
        } else if (std::strcmp(format, "twos") == 0) {
            out.push_back(le16[i + 1]), out.push_back(le16[i]);
        } else {
            out.push_back(le16[i]), out.push_back(le16[i + 1]);
        }
    }
    return out;
}

// The same samples as a WAVE file stores them.
std::vector<uint8_t> wave_pcm(uint32_t bits, const std::vector<uint8_t>& le16) {
    if (bits == 16) return le16;
    std::vector<uint8_t> out;
    for (size_t i = 1; i < le16.size(); i += 2) out.push_back(static_cast<uint8_t>(le16[i] ^ 0x80));
    return out;
}

struct PcmMovie {
    const char* format;
    uint32_t bits, channels;
};

void write_pcm_movie(const std::string& path, const PcmMovie& m, const std::vector<uint8_t>& le16) {
    Mp4Sound s;
    std::memcpy(s.format, m.format, 5);
    s.rate = kRate, s.bits = m.bits, s.channels = m.channels;
    s.bytes = stored_as(m.format, m.bits, le16);
    write_mp4(path, stand_in_video(), &s);
}

SoundPtr open(const std::string& path, uint32_t rate, uint32_t bits, uint32_t channels, int32_t start = 0,
              int32_t end = 0, uint32_t track = 0) {
    return SoundPtr(
        SFileOpen(path.c_str(), rate, bits, channels, start, end, track, 0, 0, 0, record_sound_message));
}

// Every stored kind with every conversion delivers what the same samples in
// a WAVE file deliver.
TEST(QuickTimeSound, PcmKindsConvertAsTheWaveDoes) {
    ScratchDir dir;
    const PcmMovie movies[] = {{"sowt", 16, 2}, {"twos", 16, 1}, {"twos", 16, 2}, {"raw ", 8, 1}};
    struct Out {
        uint32_t rate, bits, channels;
    };
    const Out outs[] = {{0, 0, 0}, {11025, 8, 1}, {44100, 16, 2}, {6000, 16, 1}};
    for (const PcmMovie& m : movies) {
        const std::vector<uint8_t> le16 = noise_pcm16(kFrames, m.channels, m.bits + m.channels);
        write_pcm_movie(dir.file("m.mov"), m, le16);
        write_wave(dir.file("m.wav"), pcm_wave(kRate, static_cast<uint16_t>(m.bits),
                                               static_cast<uint16_t>(m.channels), wave_pcm(m.bits, le16)));
        for (const Out& o : outs) {
            SCOPED_TRACE(testing::Message() << m.format << " " << m.bits << "/" << m.channels << " to "
                                            << o.rate << " " << o.bits << "/" << o.channels);
            Messages msg;
            SoundPtr mov = open(dir.file("m.mov"), o.rate, o.bits, o.channels);
            SoundPtr wav = open(dir.file("m.wav"), o.rate, o.bits, o.channels);
            ASSERT_NE(mov, nullptr) << msg.errors();
            ASSERT_NE(wav, nullptr);
            EXPECT_STREQ(mov->type_name, "QuickTime");
            EXPECT_EQ(mov->kind, SOUND_SOURCE_QUICKTIME);
            EXPECT_EQ(mov->input_rate, kRate);
            EXPECT_EQ(mov->input_bits, m.bits);
            EXPECT_EQ(mov->input_channels, m.channels);
            const std::vector<uint8_t> got = read_all(mov.get(), 1000);
            EXPECT_EQ(got, read_all(wav.get(), 1000));
            EXPECT_EQ(got.size(), mov->output_bytes);
            EXPECT_EQ(mov->read_failed, 0u);
            SFileReset(mov.get());
            EXPECT_EQ(read_all(mov.get(), 4096), got);
        }
    }
}

// Starts and ends in milliseconds and in video frames (25 per second, 40 ms
// each), read from the movie's reader at the start position. At 11025 Hz a
// millisecond is no whole number of sample frames, so the reader's position
// in milliseconds is made exact by reading on.
TEST(QuickTimeSound, SelectionsInMillisecondsAndFrames) {
    ScratchDir dir;
    constexpr uint32_t rate = 11025, frames = 8820;  // 0.8 s
    const std::vector<uint8_t> le16 = ramp_pcm16(frames, 2);
    Mp4Sound sound;
    sound.rate = rate, sound.bits = 16, sound.channels = 2, sound.bytes = le16;
    write_mp4(dir.file("m.mp4"), stand_in_video(), &sound);
    struct Case {
        int32_t start, end;
        uint32_t from_ms, to_ms;  // the part expected
    };
    const Case cases[] = {
        {0, 0, 0, 800},     {100, 0, 100, 800},   {-3, 0, 80, 800}, {50, 300, 50, 300},
        {0, -5, 0, 200},    {700, 500, 700, 800}, {3, 0, 3, 800},   {-1, -2, 0, 80},
        {900, 0, 800, 800}, {-20, -20, 760, 800}, {1, 2, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.start << " end " << c.end);
        SoundPtr s = open(dir.file("m.mp4"), 0, 0, 0, c.start, c.end);
        ASSERT_NE(s, nullptr);
        const std::vector<uint8_t> got = read_all(s.get(), 1236);
        const size_t from = size_t{c.from_ms} * rate / 1000, to = size_t{c.to_ms} * rate / 1000;
        const std::vector<uint8_t> want(le16.begin() + from * 4, le16.begin() + to * 4);
        EXPECT_EQ(got, want);
        EXPECT_EQ(s->end_reached, 1u);
    }
}

// A list of MP4 movies and a WAVE file plays them one after another with not
// a sample lost or repeated, also from a start inside a later member.
TEST(QuickTimeSound, ListMembersFollowEachOtherExactly) {
    ScratchDir dir;
    constexpr uint32_t rate = 11025, frames = 8820;
    const std::vector<uint8_t> a = noise_pcm16(frames, 2, 1), b = noise_pcm16(frames, 2, 2);
    Mp4Sound sound;
    sound.rate = rate, sound.bits = 16, sound.channels = 2, sound.bytes = a;
    write_mp4(dir.file("a.mp4"), stand_in_video(), &sound);
    write_wave(dir.file("b.wav"), pcm_wave(rate, 16, 2, b));
    std::string list;
    for (const char* name : {"a.mp4", "b.wav", "a.mp4"})
        list.append(1, '"').append(dir.file(name)).append("\"\n");
    write_text(dir.file("l.lst"), list);
    std::vector<uint8_t> all = a;
    all.insert(all.end(), b.begin(), b.end());
    all.insert(all.end(), a.begin(), a.end());
    for (int32_t start : {0, 37, 850, 1700}) {
        SCOPED_TRACE(start);
        Messages msg;
        SoundPtr s = open(dir.file("l.lst"), 0, 0, 0, start);
        ASSERT_NE(s, nullptr) << msg.errors();
        const size_t from = size_t(start) * rate / 1000 * 4;
        const std::vector<uint8_t> got = read_all(s.get(), 1000);
        EXPECT_EQ(got.size(), all.size() - from);
        EXPECT_TRUE(got == std::vector<uint8_t>(all.begin() + static_cast<std::ptrdiff_t>(from), all.end()));
    }
}

// Every rate conversion delivers floor(N * out / in) frames, the whole
// selection and not one frame more.
TEST(QuickTimeSound, ExactLengthsAtEveryRate) {
    ScratchDir dir;
    write_pcm_movie(dir.file("m.mp4"), {"sowt", 16, 1}, noise_pcm16(kFrames, 1, 5));
    for (uint32_t out : {8000u, 11025u, 22050u, 32000u, 44100u, 48000u}) {
        for (int32_t start : {0, 7}) {
            SCOPED_TRACE(testing::Message() << out << " Hz from " << start << " ms");
            SoundPtr s = open(dir.file("m.mp4"), out, 16, 1, start);
            ASSERT_NE(s, nullptr);
            const uint64_t in = kFrames - uint64_t{kRate} * start / 1000;
            EXPECT_EQ(read_all(s.get(), 998).size(), in * out / kRate * 2);
        }
    }
}

TEST(AviMp3Sound, DecodesToTheAdaptersSamplesWithSelections) {
    if (!have_lame_and_sox()) GTEST_SKIP() << "lame or sox is not installed";
    ScratchDir dir;
    Mp3Avi m;
    ASSERT_TRUE(write_mp3_avi(dir.file("tone.wav"), dir.file("tone.mp3"), dir.file("tone.avi"), m));
    ASSERT_EQ(m.rate, 44100u);
    ASSERT_EQ(m.channels, 2u);
    const size_t frames = m.decoded.size() / 2;
    struct Case {
        int32_t start, end;
        size_t from, count;
    };
    // Video frames of 100 ms: -4 starts at 300 ms.
    const Case cases[] = {{0, 0, 0, frames},
                          {250, 0, 11025, frames - 11025},
                          {-4, 0, 13230, frames - 13230},
                          {10, 1010, 441, 44100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.start << " end " << c.end);
        Messages msg;
        SoundPtr s = open(dir.file("tone.avi"), 0, 16, 0, c.start, c.end);
        ASSERT_NE(s, nullptr) << msg.errors();
        EXPECT_STREQ(s->type_name, "AVI");
        EXPECT_EQ(s->kind, SOUND_SOURCE_AVI);
        const std::vector<uint8_t> got = read_all(s.get(), 3000);
        ASSERT_EQ(got.size(), c.count * 4);
        EXPECT_EQ(std::memcmp(got.data(), m.decoded.data() + c.from * 2, got.size()), 0);
        EXPECT_EQ(s->read_failed, 0u);
    }
    // Converted: exact lengths.
    for (uint32_t out : {48000u, 22050u, 8000u}) {
        SCOPED_TRACE(out);
        SoundPtr s = open(dir.file("tone.avi"), out, 8, 1);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(read_all(s.get(), 1001).size(), uint64_t{frames} * out / 44100);
    }
}

// MP3 chunks that do not decode in the middle of the sound: silence takes
// their place, so the length stays and the sound before them is untouched.
TEST(AviMp3Sound, PacketsThatDoNotDecodeBecomeSilence) {
    if (!have_lame_and_sox()) GTEST_SKIP() << "lame or sox is not installed";
    ScratchDir dir;
    Mp3Avi m;
    ASSERT_TRUE(write_mp3_avi(dir.file("tone.wav"), dir.file("tone.mp3"), dir.file("tone.avi"), m, {30, 31}));
    Messages msg;
    SoundPtr s = open(dir.file("tone.avi"), 0, 16, 0);
    ASSERT_NE(s, nullptr) << msg.errors();
    const std::vector<uint8_t> got = read_all(s.get(), 4000);
    EXPECT_EQ(got.size(), m.decoded.size() * 2);
    // Before the damage, the samples as decoded from the whole stream.
    EXPECT_EQ(std::memcmp(got.data(), m.decoded.data(), 20 * 1152 * 4), 0);
    // The damaged chunks are silent.
    for (size_t i = 30 * 1152 * 4; i < 32 * 1152 * 4; ++i) ASSERT_EQ(got[i], 0) << i;
}

// Movies whose sound cannot be read: the open error, and why.
TEST(MovieSound, UnusableSoundIsRefusedWithTheReason) {
    ScratchDir dir;
    write_mp4(dir.file("silent.mp4"), stand_in_video());
    PcmMovie odd{"abcd", 16, 2};
    write_pcm_movie(dir.file("odd.mov"), odd, noise_pcm16(kFrames, 2, 1));
    write_pcm_movie(dir.file("one.mov"), {"sowt", 16, 2}, noise_pcm16(kFrames, 2, 1));
    AviVideoSpec v;
    v.frames.assign(4, std::vector<uint8_t>(4 * 2 * 3, 9));
    AviSoundSpec garbage;
    garbage.format_tag = 0x55, garbage.channels = 2, garbage.rate = 44100, garbage.scale = 1152;
    garbage.block_align = 1152, garbage.bytes_per_second = 16000;
    garbage.chunks.assign(4, std::vector<uint8_t>(417, 0x5A));
    write_avi(dir.file("garbage.avi"), v, &garbage);
    AviSoundSpec wma = garbage;
    wma.format_tag = 0x161;
    write_avi(dir.file("wma.avi"), v, &wma);
    // A movie cut before its movie box is no movie at all.
    std::vector<uint8_t> cut = read_file_bytes(dir.file("one.mov"));
    cut.resize(cut.size() / 2);
    write_file(dir.file("cut.mov"), cut);
    struct Case {
        const char* name;
        uint32_t track;
        const char* reason;
    };
    const Case cases[] = {
        {"silent.mp4", 0, "The movie has no sound track."},
        {"one.mov", 2, "The movie has 1 sound track(s), counted from 1; track 2 was asked for."},
        {"odd.mov", 0, "The movie's sound (coding 'abcd') is not one that can be decoded"},
        {"garbage.avi", 0, "The AVI sound stream is MPEG audio that does not decode."},
        {"wma.avi", 0, "The AVI sound's coding (format 353) is not one that can be decoded"},
        {"cut.mov", 0, "not a WAVE file, a list, or an Orvo, Zembra, AVI, QuickTime or MP4 movie."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Messages msg;
        SoundPtr s = open(dir.file(c.name), 0, 0, 0, 0, 0, c.track);
        EXPECT_EQ(s, nullptr);
        const std::string e = msg.errors();
        EXPECT_EQ(e.rfind("Error opening the audio input file.\n\n", 0), 0u) << e;
        EXPECT_NE(e.find(c.reason), std::string::npos) << e;
    }
    // Tracks 0 and 1 are both the first.
    for (uint32_t track : {0u, 1u}) {
        SoundPtr s = open(dir.file("one.mov"), 0, 0, 0, 0, 0, track);
        EXPECT_NE(s, nullptr) << track;
    }
}

}  // namespace
