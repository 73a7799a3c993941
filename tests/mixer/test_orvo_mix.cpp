// The track mixer on movies made by encoder sessions: kept tracks and every
// video byte and key flag come through unchanged, replaced and new tracks
// decode to their length, removed tracks leave their packets, leading
// silence, frame rate changes, movies inside other files, cancelling, and
// every failure with its message word for word.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "orvomake.h"
#include "orvomake/container/audio_timing.h"
#include "orvomake/mixer/mix_slots.h"
#include "tests/session/orvo_read_back.h"
#include "tests/session/sound_test_support.h"
#include "tests/support/orvo_file_builder.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using fwtest::ChordSource;

// Twenty frames; make_input puts a key frame every 4 of them.
constexpr uint32_t kFrames = 20;

// The first message expected whenever the output cannot be created, compared word for word.
const char kTempMessage[] =
    "Couldn't create temporary file.\n\nSome possible reasons for this error include:\n"
    "  1) mixing to a read-only drive (like a CD-ROM),\n"
    "  2) mixing to a drive that is full (out of disk space), or\n"
    "  3) mixing multiple files to the same Orvo output filename.";

// The encoder and the mixer pass different first parameters, so there are two adapters; both
// forward to the ChordSource given as user.
uint32_t session_fill(OrvoMakeSession*, void* user, void* buffer, uint32_t bytes) {
    return static_cast<ChordSource*>(user)->fill(buffer, bytes);
}
uint32_t mix_fill(OrvoMixProgress*, void* user, void* buffer, uint32_t bytes) {
    return static_cast<ChordSource*>(user)->fill(buffer, bytes);
}

// Callback record of one mix.
struct MixLog {
    std::vector<std::string> messages;
    std::vector<uint32_t> progress_frames;
    // -1 never equals a reported frame, so by default nothing is cancelled.
    int32_t cancel_at = -1;
};
// The callback has no user pointer, so it writes to this global; SetUp and the loops reset it.
MixLog g_log;

int32_t log_callback(int32_t kind, OrvoMixProgress* p, const char* text) {
    if (kind == ORVOMAKE_MESSAGE) g_log.messages.emplace_back(text);
    if (kind == ORVOMAKE_PROGRESS) {
        g_log.progress_frames.push_back(p->frame);
        // Returning 1 asks the mixer to cancel after the frame whose number equals cancel_at.
        return static_cast<int32_t>(p->frame) == g_log.cancel_at ? 1 : 0;
    }
    return 0;
}

// A 16 x 16 movie of kFrames frames at 25 fps, a key frame every 4, with
// track 1 (44100 Hz stereo) and track 2 (22050 Hz mono).
void make_input(const std::string& path) {
    ChordSource a{44100, 2}, b{22050, 1};
    const OrvoMakeTrack tracks[2] = {{1, 44100, 16, 2, 4, &a, session_fill},
                                     {2, 22050, 16, 1, 4, &b, session_fill}};
    OrvoMakeSession* s = OrvoMake(path.c_str(), 64, 16, 16, kFrames, 4, 0, 25, 1, 2, tracks, 4, nullptr);
    ASSERT_NE(s, nullptr);
    std::vector<uint32_t> pixels(256);
    for (uint32_t f = 0; f < kFrames; ++f) {
        // Gray level (f * 12 + i) & 0xFF, copied into all three channels under full alpha, so
        // every frame's video bytes differ.
        for (uint32_t i = 0; i < 256; ++i) pixels[i] = 0xFF000000u | ((f * 12 + i) & 0xFF) * 0x010101u;
        OrvoMakePutVideo(s, 300, 600, f == 0, pixels.data());
    }
    // A zero result from closing counts as a failed input.
    ASSERT_GT(OrvoMakeClose(s, 0), 0u);
}

class OrvoMixTest : public ::testing::Test {
protected:
    // Each test starts with a new input and a cleared log.
    void SetUp() override {
        g_log = {};
        input_ = dir_.file("in.orv");
        output_ = dir_.file("out.orv");
        make_input(input_);
    }
    // Reads the movie from offset 0; num = den = 0 keeps the frame rate in the input's header.
    uint32_t mix(std::vector<OrvoMixTrack>& d, int32_t audio_offset = 0, uint32_t num = 0, uint32_t den = 0) {
        return OrvoMix(input_.c_str(), output_.c_str(), 0, num, den, audio_offset,
                       static_cast<uint32_t>(d.size()), d.data(), log_callback);
    }
    // Video parts and key flags of every packet are those of the input.
    void expect_same_video(const fwtest::OrvoReadBack& in, const fwtest::OrvoReadBack& out) {
        const auto a = fwtest::packet_chunks(in), b = fwtest::packet_chunks(out);
        // Same packet count; framing_ok must hold before the parts of a packet are compared.
        ASSERT_EQ(a.size(), b.size());
        for (size_t k = 0; k < a.size(); ++k) {
            ASSERT_TRUE(b[k].framing_ok) << k;
            EXPECT_EQ(a[k].video, b[k].video) << "frame " << k;
            EXPECT_EQ(a[k].key, b[k].key) << "frame " << k;
        }
        EXPECT_EQ(in.frames, out.frames);
        EXPECT_EQ(in.capacity, out.capacity);
        EXPECT_EQ(in.width, out.width);
        EXPECT_EQ(in.flags, out.flags);
        // The size field counts every byte after its first 8, and the index entry after the last
        // frame equals the file length.
        EXPECT_EQ(out.size_field + 8, out.bytes.size());
        EXPECT_EQ(out.index[out.frames], out.bytes.size());
    }
    fwtest::ScratchDir dir_;
    std::string input_, output_;
};

TEST_F(OrvoMixTest, DescriptorsMatchingNothingWithoutFillChangeNothing) {
    // No track has id 5 and there is no fill, so nothing changes. The output equals the input, the
    // result is its length, and progress reports frames 0 to 19 once each.
    std::vector<OrvoMixTrack> d = {{5, 22050, 16, 1, 4, nullptr, nullptr}};
    const uint32_t length = mix(d);
    EXPECT_EQ(fwtest::read_file(output_), fwtest::read_file(input_));
    EXPECT_EQ(length, fs::file_size(output_));
    // The mixer sets the rate of a used descriptor to 0.
    EXPECT_EQ(d[0].rate, 0u);  // marked as used
    EXPECT_TRUE(g_log.messages.empty());
    EXPECT_FALSE(fs::exists(output_ + ".tmp"));
    std::vector<uint32_t> frames(kFrames);
    for (uint32_t j = 0; j < kFrames; ++j) frames[j] = j;
    EXPECT_EQ(g_log.progress_frames, frames);
}

TEST_F(OrvoMixTest, ADescriptorWithoutFillRemovesItsTrack) {
    std::vector<OrvoMixTrack> d = {{1, 44100, 16, 2, 4, nullptr, nullptr}};
    ASSERT_GT(mix(d), 0u);
    const auto in = fwtest::read_orvo(input_), out = fwtest::read_orvo(output_);
    ASSERT_EQ(out.tracks, 1u);
    EXPECT_EQ(out.ids, std::vector<uint32_t>{2});
    EXPECT_EQ(out.formats[0], in.formats[1]);
    EXPECT_EQ(out.max_decoded[0], in.max_decoded[1]);
    expect_same_video(in, out);
    const auto a = fwtest::packet_chunks(in), b = fwtest::packet_chunks(out);
    for (size_t k = 0; k < a.size(); ++k) {
        // Only the second track's chunk is left in each packet, unchanged.
        ASSERT_EQ(b[k].chunks.size(), 1u);
        EXPECT_EQ(b[k].chunks[0], a[k].chunks[1]) << "frame " << k;
        // The output packet plus the removed chunk has the size of the input packet, so nothing
        // else was added or dropped.
        EXPECT_EQ(b[k].video.size() + b[k].chunks[0].size() + a[k].chunks[0].size(),
                  a[k].video.size() + a[k].chunks[0].size() + a[k].chunks[1].size());
    }
}

TEST_F(OrvoMixTest, ReplacingTheSecondTrackKeepsTheFirstByteForByte) {
    ChordSource source{32000, 1};
    std::vector<OrvoMixTrack> d = {{2, 32000, 16, 1, 4, &source, mix_fill}};
    ASSERT_GT(mix(d), 0u);
    EXPECT_EQ(d[0].rate, 0u);
    const auto in = fwtest::read_orvo(input_), out = fwtest::read_orvo(output_);
    ASSERT_EQ(out.tracks, 2u);
    EXPECT_EQ(out.ids, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(out.formats[0], in.formats[0]);
    EXPECT_EQ(out.formats[1], 0x50007D00u);  // 32000 Hz, 16-bit, DCT
    expect_same_video(in, out);
    const auto a = fwtest::packet_chunks(in), b = fwtest::packet_chunks(out);
    for (size_t k = 0; k < a.size(); ++k) EXPECT_EQ(b[k].chunks[0], a[k].chunks[0]) << "frame " << k;

    // 64000 bytes per second is 32000 Hz times 2 bytes of mono 16-bit sound.
    const uint64_t total = fw::AudioTrackTotal(64000, kFrames, 25, 1);
    const auto decoded = fwtest::decode_track(output_, 1);
    ASSERT_EQ(decoded.bytes.size(), total);
    // The new sound is lossy, so it is checked against the chord by signal-to-noise ratio rather
    // than byte for byte.
    EXPECT_GE(fwtest::snr_db(fwtest::chord_signal(32000, 1, total), decoded.samples16()), 14.0);
    EXPECT_EQ(fwtest::decode_track(output_, 0).bytes, fwtest::decode_track(input_, 0).bytes);
}

TEST_F(OrvoMixTest, NewTracksFollowTheInputTracks) {
    ChordSource first{11025, 1}, second{22050, 2};
    // The second descriptor for track 2 is not matched by it and adds a track.
    std::vector<OrvoMixTrack> d = {{9, 11025, 8, 1, 104, &first, mix_fill},
                                   {2, 22050, 16, 1, 4, nullptr, nullptr},
                                   {2, 22050, 16, 2, 4, &second, mix_fill},
                                   {7, 0, 16, 2, 4, &second, mix_fill}};  // rate 0: already used, ignored
    // The first descriptor for id 2 removes track 2, and the second one adds a new track 2.
    ASSERT_GT(mix(d), 0u);
    const auto in = fwtest::read_orvo(input_), out = fwtest::read_orvo(output_);
    // Kept input tracks come first, then the new tracks in descriptor order.
    EXPECT_EQ(out.ids, (std::vector<uint32_t>{1, 9, 2}));
    EXPECT_EQ(out.formats[1], 0x80002B11u);  // 11025 Hz, 8-bit, mono, RDFT
    expect_same_video(in, out);
    for (const OrvoMixTrack& t : d) EXPECT_EQ(t.rate, 0u);
    const auto eight = fwtest::decode_track(output_, 1);
    EXPECT_EQ(eight.bits, 8u);
    // The 8-bit mono track at 11025 Hz decodes to half the byte total of 22050 bytes per second.
    EXPECT_EQ(eight.bytes.size(), fw::AudioTrackTotal(22050, kFrames, 25, 1) / 2);
    // 88200 bytes per second is 22050 Hz times 2 channels times 2 bytes.
    EXPECT_EQ(fwtest::decode_track(output_, 2).bytes.size(), fw::AudioTrackTotal(88200, kFrames, 25, 1));
}

TEST_F(OrvoMixTest, AudioOffsetsPutSilenceBeforeTheNewSound) {
    struct Case {
        int32_t offset;
        uint64_t silence;  // decoded bytes (22050 Hz mono: 44100 per second, 1764 per frame)
    };
    // A positive offset n delays the sound by n - 1 frames: 2 gives 1764 bytes, one frame of 44100
    // / 25, and 5 gives 4 frames. A negative offset counts milliseconds: -500 gives 22050 bytes,
    // rounded down to 22048, a multiple of 4.
    for (const Case& c : {Case{0, 0}, Case{1, 0}, Case{2, 1764}, Case{5, 4 * 1764}, Case{-500, 22048}}) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(fw::MixLeadingSilence(c.offset, 44100, 25, 1), c.silence);
        ChordSource source{22050, 1};
        std::vector<OrvoMixTrack> d = {{2, 22050, 16, 1, 4, &source, mix_fill}};
        ASSERT_GT(mix(d, c.offset), 0u);
        const auto decoded = fwtest::decode_track(output_, 1);
        const uint64_t total = fw::AudioTrackTotal(44100, kFrames, 25, 1);
        ASSERT_EQ(decoded.bytes.size(), total);
        const auto got = decoded.samples16();
        // The chord starts after the silence: compare with the signal shifted.
        std::vector<int16_t> want(got.size(), 0);
        const auto chord = fwtest::chord_signal(22050, 1, total);
        // The silence is in bytes, and each 16-bit sample is 2 bytes, so the expected chord is
        // shifted by silence / 2 samples.
        for (size_t i = c.silence / 2; i < want.size(); ++i) want[i] = chord[i - c.silence / 2];
        EXPECT_GE(fwtest::snr_db(want, got), 14.0);
        // The source is asked for whole input areas (2048 bytes at most) after the silence.
        EXPECT_GE(source.frames_delivered * 2 + c.silence, total);
        EXPECT_LT(source.frames_delivered * 2 + c.silence, total + 2048);
    }
    EXPECT_EQ(fw::MixLeadingSilence(-1, 44100, 25, 1), 44u);  // 44.1 rounded down to 4
    // INT32_MIN is taken as 2147483648 ms, a value that does not fit in int32_t, and the product
    // is computed in 64 bits before rounding down to a multiple of 4.
    EXPECT_EQ(fw::MixLeadingSilence(INT32_MIN, 262140, 25, 1),
              (uint64_t{2147483648u} * 262140 / 1000) & ~3ull);
}

TEST_F(OrvoMixTest, ANewFrameRateTimesTheNewTracks) {
    ChordSource source{22050, 1};
    std::vector<OrvoMixTrack> d = {{2, 22050, 16, 1, 4, &source, mix_fill}};
    // Asking for 60/2 stores the reduced 30/1; the video packets are still copied unchanged.
    ASSERT_GT(mix(d, 0, 60, 2), 0u);  // stored as 30/1
    const auto in = fwtest::read_orvo(input_), out = fwtest::read_orvo(output_);
    EXPECT_EQ(out.rate_num, 30u);
    EXPECT_EQ(out.rate_den, 1u);
    expect_same_video(in, out);
    // The new track's length is timed at 30 frames per second, not at the input's 25.
    EXPECT_EQ(fwtest::decode_track(output_, 1).bytes.size(), fw::AudioTrackTotal(44100, kFrames, 30, 1));
}

TEST_F(OrvoMixTest, AMovieInsideAnotherFileIsReadFromItsOffset) {
    const auto movie = fwtest::read_file(input_);
    const std::string wrapped = dir_.file("program.bin");
    {
        // Puts 1000 bytes of junk before an exact copy of the movie.
        std::ofstream f(wrapped, std::ios::binary);
        const std::string junk(1000, 'x');
        f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
        f.write(reinterpret_cast<const char*>(movie.data()), static_cast<std::streamsize>(movie.size()));
    }
    std::vector<OrvoMixTrack> d = {{5, 22050, 16, 1, 4, nullptr, nullptr}};
    // Offset 1000 skips the junk; the result and the output hold only the movie.
    ASSERT_EQ(OrvoMix(wrapped.c_str(), output_.c_str(), 1000, 0, 0, 0, 1, d.data(), log_callback),
              movie.size());
    EXPECT_EQ(fwtest::read_file(output_), movie);
}

TEST_F(OrvoMixTest, TheOutputMayReplaceTheInput) {
    const auto before = fwtest::read_orvo(input_);
    // The descriptor is matched by id 1, so its zero rate does not stop it, and with no fill it
    // removes track 1 while the output replaces the input file.
    std::vector<OrvoMixTrack> d = {{1, 0, 0, 0, 0, nullptr, nullptr}};
    ASSERT_GT(OrvoMix(input_.c_str(), input_.c_str(), 0, 0, 0, 0, 1, d.data(), log_callback), 0u);
    const auto after = fwtest::read_orvo(input_);
    EXPECT_EQ(after.ids, std::vector<uint32_t>{2});
    expect_same_video(before, after);
    EXPECT_FALSE(fs::exists(input_ + ".tmp"));
}

TEST_F(OrvoMixTest, CancellingLeavesNoOutputAndNoTemporaryFile) {
    // Cancelling at the first frame and at a middle frame both leave no file behind.
    for (int32_t at : {0, 7}) {
        SCOPED_TRACE(at);
        g_log = {};
        g_log.cancel_at = at;
        ChordSource source{22050, 1};
        std::vector<OrvoMixTrack> d = {{2, 22050, 16, 1, 4, &source, mix_fill}};
        EXPECT_EQ(mix(d), 0u);
        // The last progress report is the cancelling frame, so the mix reports no frame after it.
        EXPECT_EQ(g_log.progress_frames.back(), static_cast<uint32_t>(at));  // stops after that frame
        EXPECT_FALSE(fs::exists(output_));
        EXPECT_FALSE(fs::exists(output_ + ".tmp"));
    }
}

// A folder at the output name is refused before anything is written; the
// folder keeps what it holds.
TEST_F(OrvoMixTest, AnOutputThatIsAFolderIsRefusedBeforeAnythingIsWritten) {
    // The folder holds a file, so it cannot be silently replaced.
    fs::create_directory(output_);
    fwtest::write_file(output_ + "/keep", {1});
    std::vector<OrvoMixTrack> d = {{5, 22050, 16, 1, 4, nullptr, nullptr}};
    EXPECT_EQ(mix(d), 0u);
    EXPECT_EQ(g_log.messages,
              (std::vector<std::string>{
                  kTempMessage, "Can't write " + output_ + ": it is a directory (or socket), not a file."}));
    EXPECT_EQ(fwtest::read_file(output_ + "/keep"), std::vector<uint8_t>{1});
    EXPECT_FALSE(fs::exists(output_ + ".tmp"));
}

// An existing output is replaced by one move: the old file's inode is never
// deleted first, and an output name longer than the old 255-byte limit works.
TEST_F(OrvoMixTest, AnOldOutputIsReplacedInOneMove) {
    // A 200-character folder plus a 200-character file name makes the full path longer than 255
    // bytes.
    fs::create_directory(dir_.file(std::string(200, 'd')));
    for (const std::string& name :
         {output_, dir_.file(std::string(200, 'd') + "/" + std::string(200, 'n') + ".orv")}) {
        SCOPED_TRACE(name.size());
        // Puts a three-byte file at the output name before mixing.
        fwtest::write_file(name, {1, 2, 3});
        std::vector<OrvoMixTrack> d = {{5, 22050, 16, 1, 4, nullptr, nullptr}};
        g_log = {};
        // The result is the input's length, since id 5 matches nothing and the input is copied
        // unchanged.
        EXPECT_EQ(OrvoMix(input_.c_str(), name.c_str(), 0, 0, 0, 0, 1, d.data(), log_callback),
                  fs::file_size(input_));
        EXPECT_TRUE(g_log.messages.empty());
        EXPECT_EQ(fwtest::read_file(name), fwtest::read_file(input_));
        EXPECT_FALSE(fs::exists(name + ".tmp"));
    }
}

TEST_F(OrvoMixTest, FailuresAreReportedOnlyToACallback) {
    const std::string not_orvo = dir_.file("text.orv");
    fwtest::write_file(not_orvo, std::vector<uint8_t>(100, 'a'));
    const std::string old = dir_.file("old.orv");
    auto bytes = fwtest::read_file(input_);
    // Turns an otherwise valid file into an unaccepted revision.
    bytes[3] = 'e';  // revision letters 'f' to 'i' only
    fwtest::write_file(old, bytes);
    struct Case {
        std::string input, output;
        uint32_t count;
        std::vector<std::string> messages;  // empty: nothing reported, nothing written
    };
    const Case cases[] = {
        {dir_.file("missing.orv"), output_, 1, {"Couldn't open input Orvo file."}},
        {not_orvo, output_, 1, {"Input file isn't a Orvo file."}},
        {old, output_, 1, {"Input file isn't a Orvo file."}},
        {input_,
         dir_.file("no/such/dir.orv"),
         1,
         {kTempMessage, "Can't write " + dir_.file("no/such/dir.orv") + ": No such file or directory."}},
        {input_, output_, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input + " -> " + c.output);
        // Each case is run with and without a callback; without one the result is still 0 and
        // nothing is reported.
        for (bool with_callback : {true, false}) {
            g_log = {};
            std::vector<OrvoMixTrack> d = {{2, 22050, 16, 1, 4, nullptr, nullptr}};
            EXPECT_EQ(OrvoMix(c.input.c_str(), c.output.c_str(), 0, 0, 0, 0, c.count, d.data(),
                              with_callback ? log_callback : nullptr),
                      0u);
            if (with_callback && !c.messages.empty()) {
                EXPECT_EQ(g_log.messages, c.messages);
            } else {
                EXPECT_TRUE(g_log.messages.empty());
            }
            EXPECT_FALSE(fs::exists(c.output));
            EXPECT_FALSE(fs::exists(c.output + ".tmp"));
        }
    }
}

// Damaged inputs: counts and offsets that do not fit the file are refused
// before anything is allocated from them or read through them.
TEST_F(OrvoMixTest, DamagedInputsAreRefused) {
    const auto good = fwtest::read_file(input_);
    const auto in = fwtest::read_orvo(input_);
    // Writes v as four little-endian bytes starting at at.
    auto put = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    // Where the packet index begins in this layout: 44 header bytes plus 12 bytes per track.
    const size_t index_at = 44 + 12 * in.tracks;
    // The first packet's offset with its low bit cleared; writing there damages the length of the
    // packet's first chunk.
    const size_t first = in.index[0] & ~1u;
    struct Case {
        const char* name;
        size_t at;
        uint32_t value;
        size_t truncate = 0;  // keep only this many bytes (0: all)
    };
    const Case cases[] = {
        {"track count past the file", 40, 0x40000000u},
        {"index capacity past the file", 16, 0xFFFFFFFFu},
        {"more frames than the index holds", 8, in.capacity + 1},
        {"packet offset past the end", index_at + 4 * 3, 0x7FFFFFF0u},
        {"packet offsets running backwards", index_at + 4 * 5, in.index[3]},
        {"sound chunk longer than its packet", first, 0x100000u},
        {"truncated file", 0, 0, good.size() - 40},
        {"header only", 0, 0, 44},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = good;
        // truncate = 0 means keep everything, so the case patches one word instead.
        if (c.truncate) {
            bytes.resize(c.truncate);
        } else {
            put(bytes, c.at, c.value);
        }
        const std::string damaged = dir_.file("damaged.orv");
        fwtest::write_file(damaged, bytes);
        g_log = {};
        ChordSource source{22050, 1};
        std::vector<OrvoMixTrack> d = {{2, 22050, 16, 1, 4, &source, mix_fill}};
        EXPECT_EQ(OrvoMix(damaged.c_str(), output_.c_str(), 0, 0, 0, 0, 1, d.data(), log_callback), 0u);
        EXPECT_EQ(g_log.messages, std::vector<std::string>{"The input Orvo file is damaged."});
        EXPECT_FALSE(fs::exists(output_));
        EXPECT_FALSE(fs::exists(output_ + ".tmp"));
    }
}

TEST_F(OrvoMixTest, NewTracksNeedAUsableRate) {
    ChordSource source{22050, 1};
    // 0 and 65536 both lie outside the range of 1 to 65535 Hz.
    for (uint32_t rate : {0u, 65536u}) {
        g_log = {};
        // Matched by identifier, so its rate is looked at even when 0.
        std::vector<OrvoMixTrack> d = {{2, rate, 16, 1, 4, &source, mix_fill}};
        EXPECT_EQ(mix(d), 0u);
        EXPECT_EQ(g_log.messages,
                  std::vector<std::string>{"A new sound track needs a sample rate of 1 to 65535 Hz."});
        EXPECT_FALSE(fs::exists(output_));
        EXPECT_FALSE(fs::exists(output_ + ".tmp"));
    }
}

// Hand-built inputs: packets that hold nothing at all, unused index entries
// and the older revision letters come through as they were.
TEST(OrvoMixLayout, EmptyPacketsAndRevisionsAreCopied) {
    fwtest::ScratchDir dir;
    for (char revision : {'f', 'g', 'h', 'i'}) {
        SCOPED_TRACE(revision);
        fwtest::OrvoFileSpec spec;
        spec.revision = revision;
        // Six index entries for four packets, so two are unused.
        spec.capacity = 6;  // two index entries unused
        // Packets 0 and 2 hold nothing at all, not even video.
        spec.packets = {{}, fwtest::counting_packet(12, 1), {}, fwtest::counting_packet(8, 9)};
        spec.key = {true, false, true, false};
        const std::string in = dir.file("hand.orv"), out = dir.file("hand-out.orv");
        fwtest::write_file(in, fwtest::build_orvo(spec));
        OrvoMixTrack d{4, 22050, 16, 1, 4, nullptr, nullptr};
        // Id 4 matches nothing and there is no fill, so the output is an exact copy and the result
        // is the file's length.
        ASSERT_EQ(OrvoMix(in.c_str(), out.c_str(), 0, 0, 0, 0, 1, &d, nullptr), fs::file_size(in));
        EXPECT_EQ(fwtest::read_file(out), fwtest::read_file(in));

        // A track added to the same input: its packets come first, the
        // (empty) video parts after them.
        ChordSource source{8000, 1};
        // The same id with a fill adds a track to the input, which has none.
        OrvoMixTrack add{4, 8000, 16, 1, 4, &source, mix_fill};
        ASSERT_GT(OrvoMix(in.c_str(), out.c_str(), 0, 0, 0, 0, 1, &add, nullptr), 0u);
        const auto a = fwtest::read_orvo(in), b = fwtest::read_orvo(out);
        EXPECT_EQ(b.magic, a.magic);
        EXPECT_EQ(b.tracks, 1u);
        // One entry per capacity slot plus one more, with the two unused entries left at 0.
        EXPECT_EQ(b.index.size(), 7u);
        EXPECT_EQ(b.index[5], 0u);
        EXPECT_EQ(b.index[6], 0u);
        const auto pa = fwtest::packet_chunks(a), pb = fwtest::packet_chunks(b);
        ASSERT_EQ(pb.size(), 4u);
        for (size_t k = 0; k < 4; ++k) {
            ASSERT_TRUE(pb[k].framing_ok);
            EXPECT_EQ(pb[k].video, pa[k].video);
            EXPECT_EQ(pb[k].key, pa[k].key);
        }
        // 16000 bytes per second is 8000 Hz times 2 bytes, timed over the 4 packets.
        EXPECT_EQ(fwtest::decode_track(out, 0).bytes.size(), fw::AudioTrackTotal(16000, 4, 25, 1));
    }
}

}  // namespace
