// The sound of movies through sound sources: a Zembra track (chosen or the
// first with sound, a start in frames), an Orvo track against the reader's own
// decode, an AVI PCM stream in all its index forms, and the fixed messages of
// damaged or soundless inputs.
#include <gtest/gtest.h>

#include <cstring>

#include "kvt_reader.h"
#include "kvt_zembra.h"
#include "orvomake.h"
#include "tests/session/sound_test_support.h"
#include "tests/sound/sound_test_files.h"
#include "tests/support/avi_writer.h"
#include "tests/support/test_env.h"
#include "tests/zembra/zembra_test_util.h"

namespace {

using namespace fwtest;
using fw::zembra::BlockRun;
using fw::zembra::FullMode;

// Clears the shared message log when constructed, so each scope sees only the messages from its
// own opens. errors() joins the error texts with no separator, so an equality check against one
// sentence holds only when that sentence was the whole error output.
struct Messages {
    Messages() { sound_messages().clear(); }
    std::string errors() const {
        std::string all;
        for (const auto& [text, kind] : sound_messages())
            if (kind == MESSAGE_ERROR) all += text;
        return all;
    }
};

// Five 40 ms frames; track 2 (of 1..7) holds 320 frames of 16-bit 8000 Hz
// PCM a frame, track 1 none.
std::vector<uint8_t> write_zembra_movie(const std::string& path, bool with_sound, uint32_t lead = 0) {
    fw::zembra::MovieSpec spec;
    spec.lead_bytes = lead;
    spec.width = 8;
    spec.coded_height = 4;
    spec.period = -4000;
    // Index 1 of the tracks array is track 2. Its word ORs the flags with the rate, 8000 Hz.
    if (with_sound) spec.tracks[1] = ZEMB_TRACK_HAS_DATA | ZEMB_TRACK_16BIT | 8000;
    std::vector<fw::zembra::FrameSpec> frames(5);
    std::vector<uint8_t> all;
    for (uint32_t k = 0; k < frames.size(); ++k) {
        fw::zembra::code_picture(std::vector<uint8_t>(32, 1), 8, 4, false,
                                 std::vector<BlockRun>{{3, 2, FullMode::kNormal, std::nullopt}},
                                 frames[k].picture);
        // A soundless movie still gets its five pictures but no chunks, so all stays empty.
        if (!with_sound) continue;
        fw::zembra::SoundChunk chunk;
        // 320 mono 16-bit frames make 640 bytes a picture frame, and seed k + 1 makes each chunk
        // differ. A start that lands on the wrong chunk therefore shows up as a mismatch.
        chunk.data = noise_pcm16(320, 1, k + 1);
        // all is the whole track in order, what reading from the beginning must give.
        all.insert(all.end(), chunk.data.begin(), chunk.data.end());
        frames[k].sound[1] = chunk;
    }
    EXPECT_TRUE(fw::zembra::write_zembra(path.c_str(), spec, frames));
    return all;
}

TEST(ZembraSound, TrackChosenOrFirstWithSound) {
    ScratchDir dir;
    const std::string path = dir.file("m.zmb");
    const std::vector<uint8_t> pcm = write_zembra_movie(path, true);
    struct Case {
        uint32_t track;
        int32_t start;
        const char* type;
        size_t from;
    };
    // Track 0 picks the first track with sound and names the source "Zembra". Choosing track 2
    // directly gives an empty type name. A negative start is a frame number counted from 1, so -3
    // skips frames 1 and 2, that is 2 * 640 bytes. A positive start is milliseconds: 50 ms at 8000
    // Hz is 400 samples, or 800 bytes.
    for (const Case c : {Case{0, 0, "Zembra", 0}, Case{2, 0, "", 0}, Case{9 - 1, 0, nullptr, 0},
                         Case{0, -3, "Zembra", 2 * 640}, Case{0, 50, "Zembra", 400 * 2}}) {
        SCOPED_TRACE(testing::Message() << "track " << c.track << " start " << c.start);
        Messages m;
        SoundPtr s(SFileOpen(path.c_str(), 0, 0, 0, c.start, 0, c.track, 0, 0, 0, record_sound_message));
        if (!c.type) {  // 8 means track 7, which has no sound
            EXPECT_EQ(s, nullptr);
            EXPECT_EQ(m.errors(), "No sound found in the specified Zembra track.");
            continue;
        }
        ASSERT_NE(s, nullptr) << m.errors();
        EXPECT_STREQ(s->type_name, c.type);
        EXPECT_EQ(s->kind, SOUND_SOURCE_ZEMBRA);
        EXPECT_EQ(s->input_rate, 8000u);
        // Reading in pieces of 1000 and then, after the reset, of 64 must give the same bytes. So
        // the piece size makes no difference, and SFileReset returns to the chosen start rather
        // than to the file's first byte.
        EXPECT_EQ(read_all(s.get(), 1000), std::vector<uint8_t>(pcm.begin() + c.from, pcm.end()));
        SFileReset(s.get());
        EXPECT_EQ(read_all(s.get(), 64), std::vector<uint8_t>(pcm.begin() + c.from, pcm.end()));
    }
    Messages m;
    // Track 1 exists but holds no sound, and it is refused with the same message as an unused
    // track.
    EXPECT_EQ(SFileOpen(path.c_str(), 0, 0, 0, 0, 0, 1, 0, 0, 0, record_sound_message), nullptr);
    EXPECT_EQ(m.errors(), "No sound found in the specified Zembra track.");
}

// A movie inside another file, named "file|offset".
TEST(ZembraSound, MovieInsideAProgram) {
    ScratchDir dir;
    const std::string path = dir.file("player.bin");
    // The movie is written after 1000 lead bytes, so it only opens when the name carries that
    // offset.
    const std::vector<uint8_t> pcm = write_zembra_movie(path, true, 1000);
    SoundPtr s(SFileOpen((path + "|1000").c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->kind, SOUND_SOURCE_ZEMBRA);
    EXPECT_EQ(read_all(s.get()), pcm);
    // An offset one byte short does not find the movie.
    EXPECT_EQ(SFileOpen((path + "|999").c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr), nullptr);
}

TEST(ZembraSound, MovieWithoutSound) {
    ScratchDir dir;
    const std::string path = dir.file("quiet.zmb");
    write_zembra_movie(path, false);
    Messages m;
    EXPECT_EQ(SFileOpen(path.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, record_sound_message), nullptr);
    EXPECT_EQ(m.errors(), "No sound found in the Zembra file.");
}

// Adapts ChordSource to the fill callback: the user pointer is the ChordSource that the track
// carries.
uint32_t chord_fill(OrvoMakeSession*, void* user, void* buffer, uint32_t bytes) {
    return static_cast<ChordSource*>(user)->fill(buffer, bytes);
}

// An Orvo movie of 10 frames at 25 per second with a 22050 Hz stereo track.
void write_orvo_movie(const std::string& path, uint32_t tracks) {
    ChordSource chord{22050, 2};
    // The track holds the address of chord, which stays alive on the stack until after
    // OrvoMakeClose.
    const OrvoMakeTrack track = {1, 22050, 16, 2, 4, &chord, chord_fill};
    // The tracks argument, 0 or 1, decides whether the movie gets the sound track.
    OrvoMakeSession* s = OrvoMake(path.c_str(), 16, 16, 16, 10, 4, 0, 25, 1, tracks, &track, 4, nullptr);
    ASSERT_NE(s, nullptr);
    std::vector<uint32_t> pixels(256, 0xFF808080u);
    for (uint32_t f = 0; f < 10; ++f) OrvoMakePutVideo(s, 300, 600, f == 0, pixels.data());
    ASSERT_GT(OrvoMakeClose(s, 0), 0u);
}

TEST(OrvoSound, TrackAsTheReaderDecodesIt) {
    ScratchDir dir;
    const std::string path = dir.file("m.orv");
    write_orvo_movie(path, 1);
    const DecodedTrack track = decode_track(path, 0);
    ASSERT_TRUE(track.opened);
    // 22050 * 10 / 25 is 8820 stereo 16-bit frames, or 35280 bytes.
    const size_t duration = 22050 * 10 / 25 * 4;  // the movie's 0.4 s
    ASSERT_GE(track.bytes.size(), duration);
    // The decoder may give more than the movie's length, so only the first duration bytes are the
    // expected sound.
    const std::vector<uint8_t> want(track.bytes.begin(), track.bytes.begin() + duration);
    Messages m;
    SoundPtr s(SFileOpen(path.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, record_sound_message));
    ASSERT_NE(s, nullptr) << m.errors();
    EXPECT_EQ(s->kind, SOUND_SOURCE_ORVO);
    EXPECT_STREQ(s->type_name, "");
    EXPECT_EQ(read_all(s.get(), 1000), want);
    // From frame 4 on: three frame periods (120 ms) in.
    SoundPtr part(SFileOpen(path.c_str(), 0, 0, 0, -4, -6, 0, 0, 0, 0, nullptr));
    ASSERT_NE(part, nullptr);
    // Start -4 and end -6 select frames 4 to 6 of 40 ms each. That runs from 120 ms, which is 2646
    // sample frames, to 240 ms, which is 5292, 4 bytes a frame.
    EXPECT_EQ(read_all(part.get()), std::vector<uint8_t>(want.begin() + 2646 * 4, want.begin() + 5292 * 4));
    // A track that is not there.
    EXPECT_EQ(SFileOpen(path.c_str(), 0, 0, 0, 0, 0, 1, 0, 0, 0, record_sound_message), nullptr);
    // A substring search rather than equality, since this open may record more than the one
    // message.
    EXPECT_NE(m.errors().find("No sound found in the Orvo file."), std::string::npos);
}

TEST(OrvoSound, MovieWithoutSound) {
    ScratchDir dir;
    const std::string path = dir.file("quiet.orv");
    write_orvo_movie(path, 0);
    Messages m;
    EXPECT_EQ(SFileOpen(path.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, record_sound_message), nullptr);
    EXPECT_EQ(m.errors(), "No sound found in the Orvo file.");
}

AviVideoSpec avi_clip(uint32_t frames) {
    AviVideoSpec v;
    v.rate = 10;
    // Each of the frames is 24 bytes filled with its own index.
    for (uint32_t k = 0; k < frames; ++k) v.frames.emplace_back(4 * 2 * 3, static_cast<uint8_t>(k));
    return v;
}

class AviSound : public ::testing::TestWithParam<AviIndex> {};

TEST_P(AviSound, PcmStreamInEveryIndexForm) {
    ScratchDir dir;
    const std::string path = dir.file("m.avi");
    AviSoundSpec sound;
    sound.channels = 2;
    sound.rate = 8000;
    std::vector<uint8_t> all;
    for (uint32_t k = 0; k < 4; ++k) {
        // The chunks are 800, 803, 806 and 809 stereo frames, so their byte lengths differ and a
        // read that loses or repeats data at a boundary changes the result.
        sound.chunks.push_back(noise_pcm16(800 + 3 * k, 2, k));
        all.insert(all.end(), sound.chunks.back().begin(), sound.chunks.back().end());
    }
    write_avi(path, avi_clip(4), &sound, {GetParam(), 0});
    Messages m;
    SoundPtr s(SFileOpen(path.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, record_sound_message));
    ASSERT_NE(s, nullptr) << m.errors();
    EXPECT_STREQ(s->type_name, "AVI");
    EXPECT_EQ(s->kind, SOUND_SOURCE_AVI);
    // A piece of 996 bytes is 249 whole frames, and it falls across chunk boundaries.
    EXPECT_EQ(read_all(s.get(), 996), all);
    // From video frame 2 on (100 ms at 10 frames per second), to frame 3.
    SoundPtr part(SFileOpen(path.c_str(), 0, 0, 0, -2, -3, 0, 0, 0, 0, nullptr));
    ASSERT_NE(part, nullptr);
    // At 10 frames per second, frame 2 starts at 100 ms and frame 3 ends at 300 ms. At 8000 Hz
    // that is sample frames 800 to 2400, from the exact end of the first chunk to inside the
    // third.
    EXPECT_EQ(read_all(part.get(), 400), std::vector<uint8_t>(all.begin() + 800 * 4, all.begin() + 2400 * 4));
}

INSTANTIATE_TEST_SUITE_P(Indexes, AviSound,
                         ::testing::Values(AviIndex::idx1, AviIndex::idx1_absolute, AviIndex::none));

// Damaged and unusable inputs: null, with the open error first.
struct Damage {
    const char* name;
    std::vector<uint8_t> bytes;
    // The text the error output must begin with.
    const char* starts;
};

std::vector<uint8_t> damaged_wave(void (*change)(WaveSpec&)) {
    // A valid 100-sample mono file that the given change then breaks in one field.
    WaveSpec w = pcm_wave(8000, 16, 1, noise_pcm16(100, 1, 1));
    change(w);
    return wave_bytes(w);
}

class DamagedInputs : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedInputs, RefusedWithTheOpenError) {
    const Damage& d = GetParam();
    ScratchDir dir;
    const std::string path = dir.file(d.name);
    write_file(path, d.bytes);
    Messages m;
    // An output format is requested, so the refusal happens before any conversion.
    EXPECT_EQ(SFileOpen(path.c_str(), 22050, 16, 2, 0, 0, 0, 0, 0, 0, record_sound_message), nullptr);
    // rfind at position 0 is a prefix test: the open error must come first, and other messages may
    // follow it.
    EXPECT_EQ(m.errors().rfind(d.starts, 0), 0u) << m.errors();
}

const char kError[] = "Error opening the audio input file.";

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedInputs,
    ::testing::Values(Damage{"empty.wav", {}, kError}, Damage{"text.wav", {'h', 'e', 'l', 'l', 'o'}, kError},
                      Damage{"riff.wav", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, kError},
                      Damage{"float.wav", damaged_wave([](WaveSpec& w) { w.tag = 3; }), kError},
                      Damage{"24bit.wav", damaged_wave([](WaveSpec& w) { w.bits = 24; }), kError},
                      Damage{"six.wav", damaged_wave([](WaveSpec& w) { w.channels = 6; }), kError},
                      Damage{"rate0.wav", damaged_wave([](WaveSpec& w) { w.rate = 0; }), kError},
                      Damage{"huge.wav", damaged_wave([](WaveSpec& w) { w.rate = 4000000000u; }), kError},
                      Damage{"nodata.wav", damaged_wave([](WaveSpec& w) { w.no_data = true; }), kError},
                      // A chunk claiming 4 GiB before the data chunk.
                      Damage{"bigchunk.wav", damaged_wave([](WaveSpec& w) {
                                 w.chunk_before_data = {'J', 'U', 'N', 'K', 0xF0, 0xFF, 0xFF, 0xFF};
                             }),
                             kError},
                      Damage{"orvo.orv", {'O', 'R', 'V', 'i', 1, 2, 3}, kError},
                      Damage{"empty.lst", {'#', '\n'}, "No files in the list file."}));

TEST(DamagedWave, DataLongerThanTheFileIsCut) {
    ScratchDir dir;
    WaveSpec w = pcm_wave(8000, 16, 1, noise_pcm16(100, 1, 1));
    // The data chunk claims far more than the 200 bytes present, and the source must stop at the
    // file's end.
    w.data_length = 1 << 30;
    write_wave(dir.file("long.wav"), w);
    SoundPtr s(SFileOpen(dir.file("long.wav").c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(read_all(s.get()), w.pcm);
}

std::string quoted_line(std::string name) {
    // Quotes and a newline make the name one list entry.
    name.insert(0, 1, '"');
    name.append("\"\n");
    return name;
}

TEST(DamagedLists, MissingMemberAndSelfReference) {
    ScratchDir dir;
    write_text(dir.file("missing.lst"), quoted_line(dir.file("nothere.wav")));
    // The list names itself as its only member.
    write_text(dir.file("self.lst"), quoted_line(dir.file("self.lst")));
    for (const char* name : {"missing.lst", "self.lst"}) {
        Messages m;
        EXPECT_EQ(SFileOpen(dir.file(name).c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, record_sound_message),
                  nullptr);
        EXPECT_EQ(m.errors().rfind(kError, 0), 0u) << name << ": " << m.errors();
    }
}

// An Orvo movie cut short: the sound ends where the file does, and the
// caller is told.
TEST(DamagedOrvo, CutMovieEndsTheSoundWithAMessage) {
    ScratchDir dir;
    const std::string path = dir.file("m.orv");
    write_orvo_movie(path, 1);
    std::vector<uint8_t> bytes = read_file(path);
    // Two thirds of the file are kept.
    bytes.resize(bytes.size() * 2 / 3);
    write_file(path, bytes);
    Messages m;
    SoundPtr s(SFileOpen(path.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, record_sound_message));
    // Refusing the cut file at open is also accepted, but only with the open error first.
    if (!s) {
        EXPECT_EQ(m.errors().rfind(kError, 0), 0u) << m.errors();
        return;
    }
    const std::vector<uint8_t> got = read_all(s.get());
    // Fewer bytes arrive than the source announced in output_bytes, and read_failed records the
    // short read.
    EXPECT_LT(got.size(), s->output_bytes);
    EXPECT_EQ(s->read_failed, 1u);
    EXPECT_NE(m.errors().find("The sound cannot be read to its end."), std::string::npos);
}

// A frame rate's denominator damaged to 0xFFFFFFFF: the movie would last for
// ages. The claimed length is bounded, a start in frames does not wrap, and
// reading ends with the packets.
TEST(DamagedOrvo, ClaimedAgesOfSoundEndWithThePackets) {
    ScratchDir dir;
    const std::string path = dir.file("m.orv");
    write_orvo_movie(path, 1);
    std::vector<uint8_t> bytes = read_file(path);
    std::fill(bytes.begin() + 0x20, bytes.begin() + 0x24, uint8_t{0xFF});
    write_file(path, bytes);
    // Frame 0, frame 3 and a very large frame number. The last must not make the start position
    // overflow.
    for (int32_t start : {0, -3, -2000000000}) {
        SCOPED_TRACE(start);
        // Output is 8000 Hz 8-bit mono, one byte a frame.
        SoundPtr s(SFileOpen(path.c_str(), 8000, 8, 1, start, 0, 0, 0, 0, 0, nullptr));
        if (!s) continue;  // refused as damaged: also fine
        EXPECT_LE(s->output_bytes, uint64_t{1} << 40);
        // 10 * 8000 bytes is ten seconds of output, far above the movie's 0.4 s, so reading must
        // stop when the packets run out.
        EXPECT_LE(read_all(s.get(), 1 << 16).size(), 10u * 8000);
    }
}

}  // namespace
