// Sound tracks in encoder sessions: files with one and two tracks decode back
// through the reader to the announced length with a fair signal-to-noise
// ratio, every packet carries its track's audio three quarters of a second
// ahead of the frame, tracks whose source runs dry end with empty packets,
// the track tables hold the format, identifier and largest decoded count, and
// the single audio packet writer keeps its books straight.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "orvomake.h"
#include "orvomake/container/audio_packet_writer.h"
#include "orvomake/container/audio_timing.h"
#include "orvomake/container/audio_track_setup.h"
#include "orvomake/container/file_writer.h"
#include "tests/session/orvo_read_back.h"
#include "tests/session/sound_test_support.h"
#include "tests/support/test_env.h"

namespace {

struct TrackCase {
    uint32_t id, rate, bits, channels, quality;
    uint64_t limit_bytes = UINT64_MAX;  // the source's total (then it runs dry)
};

uint32_t chord_fill(OrvoMakeSession*, void* user, void* buffer, uint32_t bytes) {
    return static_cast<fwtest::ChordSource*>(user)->fill(buffer, bytes);
}

// Decoded bytes one coded block yields for a track (block bytes minus the
// overlap), from the codec's frame length rule.
uint32_t block_yield(uint32_t rate, uint32_t channels) {
    const uint32_t length = rate >= 44100 ? 2048 : rate < 22050 ? 512 : 1024;
    const uint32_t block = 2 * length * channels;
    return block - block / 16;
}

// A 16 x 16 gray movie of `frames` frames with the given tracks.
void make_movie(const std::string& path, uint32_t frames, uint32_t rate_num, uint32_t rate_den,
                const std::vector<TrackCase>& cases, std::vector<fwtest::ChordSource>& sources) {
    sources.assign(cases.size(), {});
    std::vector<OrvoMakeTrack> tracks;
    for (size_t i = 0; i < cases.size(); ++i) {
        const TrackCase& c = cases[i];
        sources[i].rate = c.rate;
        sources[i].channels = c.channels == 2 ? 2 : 1;
        sources[i].limit_bytes = c.limit_bytes;
        tracks.push_back({c.id, c.rate, c.bits, c.channels, c.quality, &sources[i], chord_fill});
    }
    OrvoMakeSession* s = OrvoMake(path.c_str(), 64, 16, 16, frames, 0, 0, rate_num, rate_den,
                                  static_cast<uint32_t>(tracks.size()), tracks.data(), 4, nullptr);
    ASSERT_NE(s, nullptr);
    const std::vector<uint32_t> pixels(256, 0xFF808080u);
    for (uint32_t f = 0; f < frames; ++f) OrvoMakePutVideo(s, 200, 400, f == 0, pixels.data());
    ASSERT_GT(OrvoMakeClose(s, 0), 0u);
}

struct SessionCase {
    const char* name;
    uint32_t frames, rate_num, rate_den;
    std::vector<TrackCase> tracks;
    // Per track: a couple of dB under the measured ratio of the chord at this
    // level (8-bit tracks measured after the cut to 8 bits).
    double min_snr;
};

class SessionSound : public ::testing::TestWithParam<SessionCase> {};

TEST_P(SessionSound, TracksDecodeToTheAnnouncedLengthAheadOfTheVideo) {
    const SessionCase& c = GetParam();
    fwtest::ScratchDir dir;
    const std::string path = dir.file("sound.orv");
    std::vector<fwtest::ChordSource> sources;
    make_movie(path, c.frames, c.rate_num, c.rate_den, c.tracks, sources);

    const fwtest::OrvoReadBack file = fwtest::read_orvo(path);
    ASSERT_EQ(file.tracks, c.tracks.size());
    ASSERT_EQ(file.frames, c.frames);
    const auto packets = fwtest::packet_chunks(file);
    ASSERT_EQ(packets.size(), c.frames);
    for (const auto& p : packets) ASSERT_TRUE(p.framing_ok);

    for (uint32_t t = 0; t < file.tracks; ++t) {
        const TrackCase& tc = c.tracks[t];
        SCOPED_TRACE("track " + std::to_string(t));
        const uint32_t channels = tc.channels == 2 ? 2 : 1;
        const fw::AudioTrackParams params{tc.id, tc.rate, tc.bits, tc.channels, tc.quality};
        EXPECT_EQ(file.formats[t], fw::AudioTrackFormatWord(params));
        EXPECT_EQ(file.ids[t], tc.id);

        const uint32_t bps = fw::AudioBytesPerSecond(tc.rate, channels);
        const uint64_t total = fw::AudioTrackTotal(bps, c.frames, c.rate_num, c.rate_den);
        const uint32_t yield = block_yield(tc.rate, channels);
        // Packet timing: after frame k's packet the track holds its audio up
        // to the frame's start plus 0.75 s (or all of it), overshooting by
        // less than one block.
        uint64_t produced = 0;
        uint32_t largest = 0;
        for (uint32_t k = 0; k < c.frames; ++k) {
            const uint32_t d = fwtest::chunk_decoded(packets[k].chunks[t]);
            largest = std::max(largest, d);
            produced += d;
            const uint64_t due =
                std::min(total, fw::AudioPacketTarget(bps, bps * 3 / 4, k, c.rate_num, c.rate_den));
            EXPECT_GE(produced, due) << "frame " << k;
            EXPECT_LT(produced, due + yield) << "frame " << k;
        }
        EXPECT_EQ(produced, total);
        EXPECT_EQ(file.max_decoded[t], largest);
        EXPECT_GE(fwtest::chunk_decoded(packets[0].chunks[t]), bps * 3 / 4);

        const fwtest::DecodedTrack decoded = fwtest::decode_track(path, t);
        ASSERT_TRUE(decoded.opened);
        EXPECT_EQ(decoded.rate, tc.rate);
        EXPECT_EQ(decoded.channels, channels);
        const auto want = fwtest::chord_signal(tc.rate, channels, total);
        double snr = 0;
        if (tc.bits == 16) {
            EXPECT_EQ(decoded.bits, 16u);
            ASSERT_EQ(decoded.bytes.size(), total);
            snr = fwtest::snr_db(want, decoded.samples16());
        } else {
            EXPECT_EQ(decoded.bits, 8u);
            ASSERT_EQ(decoded.bytes.size(), total / 2);  // one byte per decoded 16-bit sample
            std::vector<int16_t> widened(decoded.bytes.size());
            for (size_t i = 0; i < widened.size(); ++i)
                widened[i] = static_cast<int16_t>((decoded.bytes[i] - 128) * 256);
            snr = fwtest::snr_db(want, widened);
        }
        std::printf("  %s, track %u: %u Hz, %u ch, %u-bit, quality %u: SNR %.1f dB\n", c.name, t, tc.rate,
                    channels, tc.bits == 16 ? 16u : 8u, tc.quality, snr);
        EXPECT_GE(snr, c.min_snr);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tracks, SessionSound,
    ::testing::Values(SessionCase{"mono_22050", 30, 25, 1, {{1, 22050, 16, 1, 4}}, 14.0},
                      SessionCase{"stereo_44100", 30, 25, 1, {{7, 44100, 16, 2, 4}}, 15.0},
                      SessionCase{"rdft_stereo_22050_ntsc", 40, 30000, 1001, {{2, 22050, 16, 2, 104}}, 24.0},
                      SessionCase{"eight_bit_mono_44100", 20, 25, 1, {{3, 44100, 8, 1, 4}}, 13.0},
                      SessionCase{
                          "two_tracks", 30, 15, 1, {{1, 44100, 16, 2, 4}, {2, 22050, 16, 1, 4}}, 14.0}),
    [](const auto& info) { return std::string(info.param.name); });

// A source that runs dry is followed by silence until the track has its
// length; once the track has produced everything its packets are empty.
TEST(SessionSoundEnd, ADrySourceGivesSilenceThenEmptyPackets) {
    fwtest::ScratchDir dir;
    const std::string path = dir.file("dry.orv");
    const uint64_t half_second = 22050;  // mono 22050 Hz: 44100 bytes per second
    std::vector<fwtest::ChordSource> sources;
    make_movie(path, 50, 25, 1, {{5, 22050, 16, 1, 4, half_second}}, sources);

    const auto file = fwtest::read_orvo(path);
    const auto packets = fwtest::packet_chunks(file);
    ASSERT_EQ(packets.size(), 50u);
    const uint64_t total = fw::AudioTrackTotal(44100, 50, 25, 1);  // two seconds
    uint64_t produced = 0;
    uint32_t last_with_data = 0;
    for (uint32_t k = 0; k < 50; ++k) {
        ASSERT_TRUE(packets[k].framing_ok);
        produced += fwtest::chunk_decoded(packets[k].chunks[0]);
        if (produced < total) last_with_data = k + 1;
        if (k > last_with_data) {
            EXPECT_EQ(packets[k].chunks[0], std::vector<uint8_t>(4, 0)) << "frame " << k;
        }
    }
    EXPECT_EQ(produced, total);
    EXPECT_LT(last_with_data, 40u);  // the track is complete 0.75 s before the movie ends

    const auto decoded = fwtest::decode_track(path, 0);
    ASSERT_EQ(decoded.bytes.size(), total);
    const auto samples = decoded.samples16();
    // Well after the source's last sample (past one block's cross-fade) the
    // track is silent.
    for (size_t i = half_second / 2 + 2048; i < samples.size(); ++i) ASSERT_EQ(samples[i], 0) << i;
}

// The audio packet writer on its own, against a file it writes.
class AudioPacketWriter : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = dir_.file("packets.bin");
        ASSERT_TRUE(fw::FileWriterCreate(file_, path_.c_str()));
        ASSERT_EQ(fw::AudioTrackSetup(track_, {9, 22050, 16, 1, 4}, 25, 25, 1),
                  fw::AudioTrackSetupResult::kOk);
    }
    void TearDown() override {
        fw::AudioTrackEncoderRelease(track_);
        fw::FileWriterAbandon(file_);
    }
    std::vector<uint8_t> written() {
        EXPECT_TRUE(fw::FileWriterFlush(file_));
        return fwtest::read_file(path_);
    }
    static uint32_t greedy_fill(void* context, std::span<uint8_t> area) {
        std::memset(area.data(), 0x11, area.size());
        ++*static_cast<uint32_t*>(context);
        return static_cast<uint32_t>(area.size()) + 1000;  // claims more than it was given room for
    }
    fwtest::ScratchDir dir_;
    std::string path_;
    fw::FileWriter file_;
    fw::TrackState track_;
};

TEST_F(AudioPacketWriter, AheadOfTargetOrFinishedWritesOnlyAnEmptyLength) {
    uint32_t calls = 0;
    track_.produced = 1000;
    ASSERT_TRUE(fw::AudioWritePacket(file_, track_, 1000, {greedy_fill, &calls}));
    track_.produced = 0;
    const uint64_t remaining = track_.remaining;
    track_.remaining = 0;
    ASSERT_TRUE(fw::AudioWritePacket(file_, track_, 5000, {greedy_fill, &calls}));
    track_.remaining = remaining;
    EXPECT_EQ(written(), std::vector<uint8_t>(8, 0));
    EXPECT_EQ(calls, 0u);
    EXPECT_EQ(track_.table.max_decoded, 0u);
}

TEST_F(AudioPacketWriter, PacketFieldsAndEstimateFollowTheBlocks) {
    uint32_t calls = 0;
    const uint64_t remaining = track_.remaining;
    EXPECT_EQ(remaining, 44100u);  // one second of 22050 Hz mono
    ASSERT_TRUE(fw::AudioWritePacket(file_, track_, 10000, {greedy_fill, &calls}));
    const auto bytes = written();
    ASSERT_GE(bytes.size(), 8u);
    const uint32_t length = fwtest::le32(bytes, 0), decoded = fwtest::le32(bytes, 4);
    EXPECT_EQ(length + 4, bytes.size());
    EXPECT_EQ(length % 4, 0u);
    // 1920 decoded bytes per 2048-byte block: six blocks pass 10000.
    EXPECT_EQ(calls, 6u);
    EXPECT_EQ(decoded, 6u * 1920);
    EXPECT_EQ(track_.produced, decoded);
    EXPECT_EQ(track_.remaining, remaining - decoded);
    EXPECT_EQ(track_.table.max_decoded, decoded);
    EXPECT_EQ(track_.delivered_bytes, 45u + decoded);
    EXPECT_EQ(track_.compressed_bytes, 10u + (length - 4));
}

TEST_F(AudioPacketWriter, EightBitTracksCountHalfTheDeliveredBytes) {
    fw::AudioTrackEncoderRelease(track_);
    ASSERT_EQ(fw::AudioTrackSetup(track_, {9, 22050, 8, 1, 4}, 25, 25, 1), fw::AudioTrackSetupResult::kOk);
    uint32_t calls = 0;
    ASSERT_TRUE(fw::AudioWritePacket(file_, track_, 1, {greedy_fill, &calls}));
    EXPECT_EQ(track_.produced, 1920u);
    EXPECT_EQ(track_.delivered_bytes, 45u + 960);
}

TEST(AudioTrackSetupTest, AmountsAndRefusals) {
    struct Case {
        fw::AudioTrackParams p;
        uint32_t frames, num, den;
        fw::AudioTrackSetupResult result;
        uint32_t format, bps;
        uint64_t remaining;
    };
    using R = fw::AudioTrackSetupResult;
    const Case cases[] = {
        {{1, 22050, 16, 1, 4}, 25, 25, 1, R::kOk, 0x50005622u, 44100, 44100},
        {{1, 44100, 16, 2, 150}, 10, 30000, 1001, R::kOk, 0xE000AC44u, 176400, 58860},  // 58858.8 rounded up
                                                                                        // to 4
        {{1, 11025, 8, 1, 99}, 3, 25, 1, R::kOk, 0x10002B11u, 22050, 2648},  // 2646 rounded up to 4
        {{1, 8000, 16, 3, 4}, 1, 1, 1, R::kOk, 0x50001F40u, 16000, 16000},   // 3 channels: mono
        {{1, 22050, 16, 1, 4}, 25, 0, 1, R::kOk, 0x50005622u, 44100, 0},     // no duration: no sound due
        // Sound that could not be coded within the 4 GiB a file addresses:
        // 29 days of 48 kHz stereo at one frame a day just fit (68 bytes at
        // least per block of 7680 decoded bytes), 30 do not.
        {{1, 48000, 16, 2, 4}, 29, 1, 86400, R::kOk, 0x7000BB80u, 192000, 481075200000ull},
        {{1, 48000, 16, 2, 4}, 30, 1, 86400, R::kTooLong, 0, 0, 0},
        {{1, 44100, 16, 2, 4}, 10, 25, 0xFFFFFFFFu, R::kTooLong, 0, 0, 0},  // a damaged denominator
        {{1, 0, 16, 1, 4}, 25, 25, 1, R::kBadTrack, 0, 0, 0},
        {{1, 65536, 16, 1, 4}, 25, 25, 1, R::kBadTrack, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.p.rate);
        fw::TrackState t;
        ASSERT_EQ(fw::AudioTrackSetup(t, c.p, c.frames, c.num, c.den), c.result);
        if (c.result != R::kOk) {
            EXPECT_EQ(t.encoder, nullptr);
            continue;
        }
        EXPECT_EQ(t.table.format, c.format);
        EXPECT_EQ(t.bytes_per_second, c.bps);
        EXPECT_EQ(t.three_quarters, c.bps * 3 / 4);
        EXPECT_EQ(t.remaining, c.remaining);
        EXPECT_EQ(t.level, c.p.quality % 100);
        EXPECT_EQ(t.delivered_bytes, 45u);
        EXPECT_EQ(t.compressed_bytes, 10u);
        EXPECT_NE(t.encoder, nullptr);
        fw::AudioTrackEncoderRelease(t);
    }
    // Products that would pass 64 bits saturate instead of wrapping.
    EXPECT_EQ(fw::AudioBytesForFrames(262140, 0xFFFFFFFFu, 1, 0xFFFFFFFFu), UINT64_MAX);
    EXPECT_EQ(fw::AudioPacketTarget(100, 75, 3, 1, 2), 675u);
}

}  // namespace

namespace {

std::vector<std::string> g_messages;
int32_t message_callback(int32_t kind, OrvoMakeSession*, const char* text) {
    if (kind == ORVOMAKE_MESSAGE) g_messages.emplace_back(text);
    return 0;
}

// A frame rate whose sound no file could hold (a damaged or absurd
// denominator; the message names the rate as stored, reduced) is refused at
// open with a message, before anything is coded.
TEST(SessionSoundRate, SoundLongerThanAFileCanHoldIsRefused) {
    fwtest::ScratchDir dir;
    fwtest::ChordSource source{44100, 2};
    const OrvoMakeTrack track{1, 44100, 16, 2, 4, &source, chord_fill};
    const std::string name = dir.file("long.orv");
    g_messages.clear();
    EXPECT_EQ(OrvoMake(name.c_str(), 64, 16, 16, 10, 0, 0, 25, 0xFFFFFFFFu, 1, &track, 4, message_callback),
              nullptr);
    EXPECT_EQ(g_messages,
              std::vector<std::string>{"At 5/858993459 frames per second the movie lasts too long: "
                                       "its sound would not fit in an Orvo file."});
    EXPECT_EQ(source.calls, 0u);
    EXPECT_FALSE(std::filesystem::exists(name));
    EXPECT_FALSE(std::filesystem::exists(name + ".tmp"));
}

}  // namespace
