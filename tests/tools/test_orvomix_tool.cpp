// The orvomix program end to end: a WAVE file mixed into a movie comes back
// out of orvoconv as a WAVE file of the track's length, kvtinfo lists the
// track, output format switches, removing a track, and the refusals with their
// exit codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "orvomake.h"
#include "orvomake/container/audio_timing.h"
#include "tests/reader/random_movie.h"
#include "tests/session/orvo_read_back.h"
#include "tests/session/sound_test_support.h"
#include "tests/support/avi_writer.h"
#include "tests/support/mp3_frames.h"
#include "tests/support/mp4_writer.h"
#include "tests/support/orvo_file_builder.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"
#include "tools/common/orvo_sound.h"

namespace {

namespace fs = std::filesystem;

using fwtest::ToolRun;

// Runs a command line with standard input read from `input` (a file, so that
// all of it is there from the start).
ToolRun run(const std::string& command, const std::string& input = "/dev/null") {
    return fwtest::run_shell(command, input);
}

void put(std::vector<uint8_t>& b, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A 16-bit PCM WAVE file of the chord.
void write_wave(const std::string& path, uint32_t rate, uint32_t channels, uint32_t frames) {
    const auto samples = fwtest::chord_signal(rate, channels, uint64_t{frames} * channels * 2);
    std::vector<uint8_t> b = {'R', 'I', 'F', 'F'};
    put(b, 36 + static_cast<uint32_t>(samples.size() * 2), 4);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0});
    put(b, channels, 2);
    put(b, rate, 4);
    put(b, rate * channels * 2, 4);
    put(b, channels * 2, 2);
    put(b, 16, 2);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put(b, static_cast<uint32_t>(samples.size() * 2), 4);
    for (int16_t s : samples) put(b, static_cast<uint16_t>(s), 2);
    fwtest::write_file(path, b);
}

class OrvomixTool : public ::testing::Test {
protected:
    void SetUp() override {
        const fwtest::MovieSpec m{
            "movie", 'i', 24, 16, false, false, false, 0, {true, false, false, true, false}};
        movie_ = dir_.file("in.orv");
        fwtest::write_file(movie_, fwtest::build_orvo(fwtest::make_movie(m, 3).file));
        sound_ = dir_.file("sound.wav");
        write_wave(sound_, 22050, 2, 22050);
    }
    // Same video parts and key flags as the input movie.
    void expect_same_video(const std::string& out) {
        const auto a = fwtest::read_orvo(movie_), b = fwtest::read_orvo(out);
        const auto pa = fwtest::packet_chunks(a), pb = fwtest::packet_chunks(b);
        ASSERT_EQ(pa.size(), pb.size());
        for (size_t k = 0; k < pa.size(); ++k) {
            EXPECT_EQ(pa[k].video, pb[k].video) << k;
            EXPECT_EQ(pa[k].key, pb[k].key) << k;
        }
    }
    fwtest::ScratchDir dir_;
    std::string movie_, sound_;
};

TEST_F(OrvomixTool, AWaveMixedInComesBackOutOfOrvoconv) {
    const std::string out = dir_.file("out.orv");
    ToolRun r = run(fwtest::tool_command("orvomix", {movie_, sound_, out, "/t3"}));
    ASSERT_EQ(r.status, 0) << r.out;
    const auto file = fwtest::read_orvo(out);
    ASSERT_EQ(file.tracks, 1u);
    EXPECT_EQ(file.ids[0], 3u);
    EXPECT_EQ(file.formats[0], 0x70005622u);  // 22050 Hz, 16-bit, stereo, DCT
    expect_same_video(out);

    const std::string back = dir_.file("back.wav");
    r = run(fwtest::tool_command("orvoconv", {out, back}));
    ASSERT_EQ(r.status, 0) << r.out;
    const auto wav = fwtest::read_file(back);
    const uint64_t total = fw::AudioTrackTotal(88200, 5, 25, 1);
    ASSERT_EQ(wav.size(), 44 + total);
    EXPECT_EQ(fwtest::le32(wav, 4), 36 + total);
    EXPECT_EQ(fwtest::le32(wav, 24), 22050u);
    EXPECT_EQ(fwtest::le32(wav, 22) & 0xFFFF, 2u);
    EXPECT_EQ(fwtest::le32(wav, 34) & 0xFFFF, 16u);
    EXPECT_EQ(fwtest::le32(wav, 40), total);
    std::vector<int16_t> samples(total / 2);
    std::memcpy(samples.data(), wav.data() + 44, total);
    EXPECT_GE(fwtest::snr_db(fwtest::chord_signal(22050, 2, total), samples), 12.0);

    r = run(fwtest::tool_command("kvtinfo", {out}));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Track 1: ID 3, 22050 Hz, stereo, 16-bit, DCT"), std::string::npos) << r.out;
}

TEST_F(OrvomixTool, OutputFormatSwitchesAndRemoval) {
    const std::string out = dir_.file("out.orv");
    ToolRun r =
        run(fwtest::tool_command("orvomix", {movie_, sound_, out, "/r11025", "/b8", "/c1", "/l104", "/n2"}));
    ASSERT_EQ(r.status, 0) << r.out;
    auto file = fwtest::read_orvo(out);
    ASSERT_EQ(file.tracks, 1u);
    EXPECT_EQ(file.ids[0], 1u);
    EXPECT_EQ(file.formats[0], 0x80002B11u);  // 11025 Hz, 8-bit, mono, RDFT
    const std::string back = dir_.file("back.wav");
    r = run(fwtest::tool_command("orvoconv", {out, back, "/t1"}));
    ASSERT_EQ(r.status, 0) << r.out;
    const auto wav = fwtest::read_file(back);
    const uint64_t total = fw::AudioTrackTotal(22050, 5, 25, 1) / 2;  // one byte per sample
    EXPECT_EQ(fwtest::le32(wav, 40), total);
    EXPECT_EQ(fwtest::le32(wav, 34) & 0xFFFF, 8u);
    ASSERT_EQ(wav.size(), 44 + total + (total & 1));
    // /n2: one frame (441 samples) of silence first, far quieter than the
    // chord after it (the coder's block spreads a little noise over it).
    auto loudness = [&](size_t from, size_t n) {
        uint64_t sum = 0;
        for (size_t i = from; i < from + n; ++i) sum += static_cast<uint64_t>(std::abs(wav[44 + i] - 128));
        return sum;
    };
    EXPECT_LT(loudness(0, 400) * 4, loudness(441, 400));

    const std::string removed = dir_.file("removed.orv");
    r = run(fwtest::tool_command("orvomix", {out, "-", removed, "/t1"}));
    ASSERT_EQ(r.status, 0) << r.out;
    file = fwtest::read_orvo(removed);
    EXPECT_EQ(file.tracks, 0u);
    EXPECT_EQ(fwtest::read_file(removed), fwtest::read_file(movie_));
    r = run(fwtest::tool_command("orvoconv", {removed, dir_.file("none.wav")}));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("The movie has no sound track 1 (it has none)."), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(dir_.file("none.wav")));
}

TEST_F(OrvomixTool, RefusalsAndExitCodes) {
    const std::string out = dir_.file("out.orv");
    const std::string text = dir_.file("text.wav");
    fwtest::write_file(text, std::vector<uint8_t>(64, 'a'));
    const std::string existing = dir_.file("existing.orv");
    fwtest::write_file(existing, {1, 2, 3});
    // The movie with its frame rate's denominator (header bytes 0x20 to 0x23)
    // damaged to 0xFFFFFFFF: its sound would last for years.
    const std::string damaged_rate = dir_.file("damaged rate.orv");
    std::vector<uint8_t> bytes = fwtest::read_file(movie_);
    std::fill(bytes.begin() + 0x20, bytes.begin() + 0x24, uint8_t{0xFF});
    fwtest::write_file(damaged_rate, bytes);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string says;
    };
    const Case cases[] = {
        {"help", {"--help"}, 0, "Usage: orvomix"},
        {"two names", {movie_, sound_}, 2, "Three names are needed."},
        {"unknown switch", {movie_, sound_, out, "/q"}, 2, "Unknown switch: /q"},
        {"unknown switch first", {"/x5", movie_, sound_, out}, 2, "Unknown switch: /x5"},
        {"a name too many", {movie_, sound_, out, out}, 2, "Unexpected argument"},
        {"bad level", {movie_, sound_, out, "/lfast"}, 2, "Switch /lfast: not a whole number; give 0 to 299"},
        {"damaged frame rate",
         {damaged_rate, sound_, out},
         1,
         "/4294967295 frames per second the movie lasts too long: its sound would not fit in an Orvo file."},
        {"not a wave", {movie_, text, out}, 1, "Error opening the audio input file."},
        {"missing wave", {movie_, dir_.file("none.wav"), out}, 1, "Error opening the audio input file."},
        {"not a movie", {sound_, sound_, out}, 1, "Input file isn't a Orvo file."},
        {"existing output", {movie_, sound_, existing}, 1, "not overwritten (use /o)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun r = run(fwtest::tool_command("orvomix", c.args));
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        EXPECT_FALSE(fs::exists(out));
    }
    EXPECT_EQ(fwtest::read_file(existing), (std::vector<uint8_t>{1, 2, 3}));
    const ToolRun r = run(fwtest::tool_command("orvomix", {movie_, sound_, existing, "/o"}));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(fwtest::read_orvo(existing).tracks, 1u);
}

TEST_F(OrvomixTool, SoundFromAnotherMoviesTrack) {
    const std::string with_sound = dir_.file("with.orv");
    ToolRun r = run(fwtest::tool_command("orvomix", {movie_, sound_, with_sound, "/t3"}));
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string out = dir_.file("out.orv");
    r = run(fwtest::tool_command("orvomix", {movie_, with_sound, out, "/t4", "/i0", "/c1"}));
    ASSERT_EQ(r.status, 0) << r.out;
    const auto file = fwtest::read_orvo(out);
    ASSERT_EQ(file.tracks, 1u);
    EXPECT_EQ(file.ids[0], 4u);
    EXPECT_EQ(file.formats[0], 0x50005622u);  // 22050 Hz mono, 16-bit, DCT
    expect_same_video(out);
    // Coded twice (and made mono): still the chord's first channel and
    // second channel averaged, well above the noise.
    const auto decoded = fwtest::decode_track(out, 0);
    const uint64_t total = fw::AudioTrackTotal(44100, 5, 25, 1);
    ASSERT_EQ(decoded.bytes.size(), total);
    const auto stereo = fwtest::chord_signal(22050, 2, total * 2);
    std::vector<int16_t> mono(total / 2);
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = static_cast<int16_t>((stereo[2 * i] + stereo[2 * i + 1]) / 2);
    EXPECT_GE(fwtest::snr_db(mono, decoded.samples16()), 8.0);

    r = run(fwtest::tool_command("orvomix", {movie_, with_sound, dir_.file("none.orv"), "/i1"}));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("The Orvo movie has no sound track 1 (it has 1, counted from 0)."),
              std::string::npos)
        << r.out;
    EXPECT_FALSE(fs::exists(dir_.file("none.orv")));
}

// 1 s of stand-in pictures (5 at 5 per second): the sound reader never
// decodes them.
fwtest::Mp4Video stand_in_video() {
    fwtest::Mp4Video v;
    v.width = 16, v.height = 16, v.timescale = 5;
    for (int i = 0; i < 5; ++i)
        v.units.push_back({0, 0, 0, 1, 0x65, uint8_t(i), 0x80}), v.key.push_back(i == 0);
    return v;
}

// The same PCM from an AVI or MP4 movie, a list and a headerless file mixes
// to the same decoded track as from the WAVE file.
TEST_F(OrvomixTool, SoundFromAviListAndRawAsFromTheWave) {
    const std::vector<uint8_t> wave = fwtest::read_file(sound_);
    const std::vector<uint8_t> pcm(wave.begin() + 44, wave.end());
    fwtest::AviVideoSpec video;
    video.rate = 5;
    fwtest::AviSoundSpec sound;
    sound.channels = 2;
    sound.rate = 22050;
    for (size_t at = 0; at < pcm.size(); at += 17640) {
        video.frames.emplace_back(4 * 2 * 3, 0);
        sound.chunks.emplace_back(pcm.begin() + at, pcm.begin() + std::min(pcm.size(), at + 17640));
    }
    const std::string avi = dir_.file("sound.avi"), raw = dir_.file("sound.pcm"),
                      list = dir_.file("sound.lst"), mp4 = dir_.file("sound.mp4"),
                      mov = dir_.file("sound.mov");
    fwtest::write_avi(avi, video, &sound);
    fwtest::Mp4Sound little;  // "sowt": 16-bit little-endian
    little.rate = 22050, little.channels = 2, little.bytes = pcm;
    fwtest::write_mp4(mp4, stand_in_video(), &little);
    fwtest::Mp4Sound big = little;  // "twos": 16-bit big-endian
    std::memcpy(big.format, "twos", 5);
    for (size_t i = 0; i + 1 < big.bytes.size(); i += 2) std::swap(big.bytes[i], big.bytes[i + 1]);
    fwtest::write_mp4(mov, stand_in_video(), &big);
    fwtest::write_file(raw, wave);
    std::string line = sound_;
    line.insert(0, 1, '"');
    line.append("\"\n");
    fwtest::write_file(list, std::vector<uint8_t>(line.begin(), line.end()));

    ToolRun r = run(fwtest::tool_command("orvomix", {movie_, sound_, dir_.file("from-wave.orv")}));
    ASSERT_EQ(r.status, 0) << r.out;
    const auto want = fwtest::decode_track(dir_.file("from-wave.orv"), 0);
    ASSERT_TRUE(want.opened);
    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"avi", {movie_, avi, dir_.file("from-avi.orv")}},
        {"mp4", {movie_, mp4, dir_.file("from-mp4.orv")}},
        {"mov", {movie_, mov, dir_.file("from-mov.orv")}},
        {"list", {movie_, list, dir_.file("from-list.orv")}},
        // /y4: 16-bit stereo at /d Hz, the 44-byte header skipped with /k.
        {"raw", {movie_, raw, dir_.file("from-raw.orv"), "/y4", "/d22050", "/k44"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        r = run(fwtest::tool_command("orvomix", c.args));
        ASSERT_EQ(r.status, 0) << r.out;
        const auto got = fwtest::decode_track(c.args[2], 0);
        EXPECT_EQ(fwtest::read_orvo(c.args[2]).formats,
                  fwtest::read_orvo(dir_.file("from-wave.orv")).formats);
        EXPECT_EQ(got.bytes, want.bytes);
    }
}

// MP3 sound of an AVI movie (made by lame) mixes as its samples do from a
// WAVE file, and orvoconv writes those samples: what the mpg123 adapter
// decodes from the raw stream. The same for PCM in an MP4 movie.
TEST_F(OrvomixTool, CodedAndMp4SoundMixAndConvertAsTheirSamples) {
    if (!fwtest::have_lame_and_sox()) GTEST_SKIP() << "lame or sox is not installed";
    fwtest::Mp3Avi m;
    const std::string avi = dir_.file("tone.avi");
    ASSERT_TRUE(fwtest::write_mp3_avi(dir_.file("tone.wav"), dir_.file("tone.mp3"), avi, m));
    const std::vector<uint8_t> pcm(reinterpret_cast<const uint8_t*>(m.decoded.data()),
                                   reinterpret_cast<const uint8_t*>(m.decoded.data() + m.decoded.size()));
    fwtest::Mp4Sound sound;
    sound.rate = 44100, sound.channels = 2, sound.bytes = pcm;
    const std::string mp4 = dir_.file("tone.mp4");
    fwtest::write_mp4(mp4, stand_in_video(), &sound);
    const std::string decoded = dir_.file("decoded.wav");
    write_wave(decoded, 44100, 2, 0);
    std::vector<uint8_t> wave = fwtest::read_file(decoded);
    wave.insert(wave.end(), pcm.begin(), pcm.end());
    const auto set = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) wave[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    set(4, static_cast<uint32_t>(36 + pcm.size()));
    set(40, static_cast<uint32_t>(pcm.size()));
    fwtest::write_file(decoded, wave);

    ToolRun r = run(fwtest::tool_command("orvomix", {movie_, decoded, dir_.file("from-wave.orv")}));
    ASSERT_EQ(r.status, 0) << r.out;
    const auto want = fwtest::decode_track(dir_.file("from-wave.orv"), 0);
    ASSERT_TRUE(want.opened);
    for (const std::string& input : {avi, mp4}) {
        SCOPED_TRACE(input);
        r = run(fwtest::tool_command("orvomix", {movie_, input, dir_.file("mixed.orv"), "/o"}));
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(fwtest::decode_track(dir_.file("mixed.orv"), 0).bytes, want.bytes);
        const std::string back = dir_.file("back.wav");
        std::filesystem::remove(back);
        r = run(fwtest::tool_command("orvoconv", {input, back}));
        ASSERT_EQ(r.status, 0) << r.out;
        const std::vector<uint8_t> got = fwtest::read_file(back);
        ASSERT_EQ(got.size(), 44 + pcm.size());
        EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), got.begin() + 44));
    }
}

// A track table claiming packets of nearly 4 GB: the tools' buffers are only
// reserved, and the sound the packets really hold is written.
TEST_F(OrvomixTool, HugeClaimedPacketSizesCostNothing) {
    fwtest::OrvoFileSpec spec;
    spec.track_max = {0xF0000000u};
    spec.track_format = {0x50005622u};  // 22050 Hz mono, 16-bit, DCT
    std::vector<uint8_t> packet(4, 0);  // L = 0: no sound in this frame
    const auto video = fwtest::counting_packet(8, 3);
    packet.insert(packet.end(), video.begin(), video.end());
    spec.packets = {packet, packet};
    const std::string in = dir_.file("claims.orv");
    fwtest::write_file(in, fwtest::build_orvo(spec));
    const std::string wav = dir_.file("claims.wav");
    ToolRun r = run(fwtest::tool_command("orvoconv", {in, wav}));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(fwtest::read_file(wav).size(), 44u);
    const std::string out = dir_.file("claims-out.orv");
    r = run(fwtest::tool_command("orvomix", {movie_, in, out}));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(fwtest::read_orvo(out).tracks, 1u);
}

// A sound shorter than the movie: silence after its end, unless /p loops it.
TEST_F(OrvomixTool, LoopingFillsTheMovie) {
    const std::string short_sound = dir_.file("short.wav");
    write_wave(short_sound, 22050, 1, 2205);  // 0.1 s of a 0.2 s movie
    for (bool loop : {false, true}) {
        SCOPED_TRACE(loop);
        const std::string out = dir_.file(loop ? "loop.orv" : "once.orv");
        ToolRun r = loop ? run(fwtest::tool_command("orvomix", {movie_, short_sound, out, "/p"}))
                         : run(fwtest::tool_command("orvomix", {movie_, short_sound, out}));
        ASSERT_EQ(r.status, 0) << r.out;
        const auto samples = fwtest::decode_track(out, 0).samples16();
        ASSERT_EQ(samples.size(), 4410u);
        uint64_t tail = 0;  // the last 0.05 s, well past the first pass's end
        for (size_t i = 4410 - 1102; i < samples.size(); ++i)
            tail += static_cast<uint64_t>(std::abs(samples[i]));
        if (loop) {
            EXPECT_GT(tail, 1102u * 1000);
        } else {
            EXPECT_EQ(tail, 0u);
        }
    }
}

// Started by the front end (/#N): its Cancel, answered Yes, stops the mix
// with nothing written and exit code 130; answered No, the mix goes on.
TEST_F(OrvomixTool, FrontEndCancel) {
    const std::string out = dir_.file("out.orv");
    auto answers = [&](const char* name, const std::string& text) {
        const std::string path = dir_.file(name);
        fwtest::write_file(path, std::vector<uint8_t>(text.begin(), text.end()));
        return path;
    };
    ToolRun r = run(fwtest::tool_command("orvomix", {movie_, sound_, out, "/#7"}),
                    answers("yes.txt", "cancel\nanswer\tyes\n"));
    EXPECT_EQ(r.status, 130) << r.out;
    EXPECT_NE(r.out.find("ask\tyesno\tno\tOrvo Mixer\tDo you want to cancel?"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(out + ".tmp"));
    r = run(fwtest::tool_command("orvomix", {movie_, sound_, out, "/#7"}),
            answers("no.txt", "cancel\nanswer\tno\n"));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(fwtest::read_orvo(out).tracks, 1u);
}

uint32_t chord_fill(OrvoMakeSession*, void* user, void* buffer, uint32_t bytes) {
    return static_cast<fwtest::ChordSource*>(user)->fill(buffer, bytes);
}

// An Orvo track read as a sound source: the reader's decoded samples, a
// selection in milliseconds, and a rewind that starts the decoder over.
TEST(OrvoSoundReader, DeliversTheDecodedTrack) {
    fwtest::ScratchDir dir;
    const std::string path = dir.file("m.orv");
    fwtest::ChordSource a{22050, 1}, b{11025, 2};
    const OrvoMakeTrack tracks[2] = {{1, 22050, 16, 1, 4, &a, chord_fill},
                                     {2, 11025, 8, 2, 4, &b, chord_fill}};
    OrvoMakeSession* s = OrvoMake(path.c_str(), 64, 16, 16, 50, 0, 0, 25, 1, 2, tracks, 4, nullptr);
    ASSERT_NE(s, nullptr);
    const std::vector<uint32_t> pixels(256, 0xFF404040u);
    for (int f = 0; f < 50; ++f) OrvoMakePutVideo(s, 200, 400, f == 0, pixels.data());
    ASSERT_GT(OrvoMakeClose(s, 0), 0u);

    for (uint32_t index : {0u, 1u}) {
        SCOPED_TRACE(index);
        const auto decoded = fwtest::decode_track(path, index);
        std::vector<int16_t> want;  // the reader's samples as 16-bit values
        if (decoded.bits == 16) {
            want = decoded.samples16();
        } else {
            for (uint8_t v : decoded.bytes) want.push_back(static_cast<int16_t>((v - 128) * 256));
        }
        fw::tools::OrvoSoundReader r;
        ASSERT_EQ(r.open(path, 0, index), "");
        const fw::tools::PcmFormat f = r.pcm_format();
        EXPECT_EQ(f.rate, decoded.rate);
        EXPECT_EQ(f.channels, decoded.channels);
        EXPECT_EQ(f.bits, decoded.bits);
        EXPECT_EQ(r.frames(), uint64_t{f.rate} * 2);  // two seconds
        std::vector<int16_t> got(want.size() + 64);
        for (int pass = 0; pass < 2; ++pass) {
            const uint32_t n = r.read(got.data(), static_cast<uint32_t>(got.size() / f.channels));
            ASSERT_EQ(n, r.frames());
            EXPECT_TRUE(std::equal(want.begin(), want.begin() + n * f.channels, got.begin()))
                << "pass " << pass;
            r.rewind();
        }
        r.select(500, 1000);
        ASSERT_EQ(r.frames(), f.rate - f.rate / 2);  // 1000 ms minus 500 ms, each cut to whole frames
        const uint32_t n = r.read(got.data(), 100);
        ASSERT_EQ(n, 100u);
        const size_t from = size_t{f.rate} / 2 * f.channels;
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + 100 * f.channels, want.begin() + from));
    }
    fw::tools::OrvoSoundReader r;
    EXPECT_EQ(r.open(path, 0, 2), "The Orvo movie has no sound track 2 (it has 2, counted from 0).");
    EXPECT_FALSE(r.not_orvo());
    EXPECT_EQ(r.open(dir.file("missing.orv"), 0, 0), "Error opening file.");
    EXPECT_TRUE(r.not_orvo());
}

}  // namespace
