// Frame rates the mixer cannot time sound by: a damaged header word or an
// absurd rate is refused with a message before any sound is coded, a rate
// that only copies tracks still mixes, and a cancel request is honoured
// inside a long packet.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "orvomake.h"
#include "tests/session/sound_test_support.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using fwtest::ChordSource;

constexpr uint32_t kFrames = 6;

uint32_t session_fill(OrvoMakeSession*, void* user, void* buffer, uint32_t bytes) {
    return static_cast<ChordSource*>(user)->fill(buffer, bytes);
}
uint32_t mix_fill(OrvoMixProgress*, void* user, void* buffer, uint32_t bytes) {
    return static_cast<ChordSource*>(user)->fill(buffer, bytes);
}

struct MixLog {
    std::vector<std::string> messages;
    std::vector<uint32_t> progress_frames;
    bool cancel_on_repeat = false;  // cancel at the second report of one frame
};
MixLog g_log;

int32_t log_callback(int32_t kind, OrvoMixProgress* p, const char* text) {
    if (kind == ORVOMAKE_MESSAGE) g_log.messages.emplace_back(text);
    if (kind != ORVOMAKE_PROGRESS) return 0;
    const bool repeat = !g_log.progress_frames.empty() && g_log.progress_frames.back() == p->frame;
    g_log.progress_frames.push_back(p->frame);
    return g_log.cancel_on_repeat && repeat ? 1 : 0;
}

// A 16 x 16 movie at 25 frames per second with one 22050 Hz mono track (id 1).
void make_input(const std::string& path) {
    ChordSource a{22050, 1};
    const OrvoMakeTrack track{1, 22050, 16, 1, 4, &a, session_fill};
    OrvoMakeSession* s = OrvoMake(path.c_str(), 64, 16, 16, kFrames, 0, 0, 25, 1, 1, &track, 2, nullptr);
    ASSERT_NE(s, nullptr);
    std::vector<uint32_t> pixels(256);
    for (uint32_t f = 0; f < kFrames; ++f) {
        for (uint32_t i = 0; i < 256; ++i) pixels[i] = 0xFF000000u | ((f * 12 + i) & 0xFF) * 0x010101u;
        OrvoMakePutVideo(s, 300, 600, f == 0, pixels.data());
    }
    ASSERT_GT(OrvoMakeClose(s, 0), 0u);
}

void set_header_word(const std::string& path, uint32_t word, uint32_t value) {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(4 * word);
    const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                    static_cast<unsigned char>(value >> 16),
                                    static_cast<unsigned char>(value >> 24)};
    f.write(reinterpret_cast<const char*>(bytes), 4);
}

constexpr uint32_t kRateNumWord = 7, kRateDenWord = 8;

TEST(MixRates, ImpossibleRatesAreRefusedBeforeAnySoundIsCoded) {
    const std::string too_long =
        " frames per second the movie lasts too long: its sound would not fit in an Orvo file.";
    const struct Case {
        const char* name;
        uint32_t header_num, header_den;  // written into the input's header
        uint32_t mix_num, mix_den;        // the mixer's arguments (0, 0: the header's rate)
        std::string message;
    } cases[] = {
        {"damaged denominator", 25, 0xFFFFFFFFu, 0, 0, "At 25/4294967295" + too_long},
        {"absurd rate asked for", 25, 1, 1, 0xFFFFFFFFu, "At 1/4294967295" + too_long},
        {"zero numerator", 0, 1, 0, 0,
         "The frame rate 0/1 cannot time a sound track: both of its numbers must be above 0."},
        {"zero denominator", 25, 0, 0, 0,
         "The frame rate 25/0 cannot time a sound track: both of its numbers must be above 0."},
    };
    fwtest::ScratchDir dir;
    const std::string input = dir.file("in.orv"), output = dir.file("out.orv");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make_input(input);
        set_header_word(input, kRateNumWord, c.header_num);
        set_header_word(input, kRateDenWord, c.header_den);
        g_log = {};
        ChordSource source{22050, 1};
        std::vector<OrvoMixTrack> d = {{2, 22050, 16, 1, 4, &source, mix_fill}};
        EXPECT_EQ(
            OrvoMix(input.c_str(), output.c_str(), 0, c.mix_num, c.mix_den, 0, 1, d.data(), log_callback),
            0u);
        EXPECT_EQ(g_log.messages, std::vector<std::string>{c.message});
        EXPECT_EQ(source.calls, 0u);
        EXPECT_TRUE(g_log.progress_frames.empty());
        EXPECT_FALSE(fs::exists(output));
        EXPECT_FALSE(fs::exists(output + ".tmp"));
    }
}

// Removing a track needs no timing: the damaged rate is copied as it is.
TEST(MixRates, CopyingTracksNeedsNoRate) {
    fwtest::ScratchDir dir;
    const std::string input = dir.file("in.orv"), output = dir.file("out.orv");
    make_input(input);
    set_header_word(input, kRateDenWord, 0xFFFFFFFFu);
    g_log = {};
    std::vector<OrvoMixTrack> d = {{1, 22050, 16, 1, 4, nullptr, nullptr}};
    EXPECT_GT(OrvoMix(input.c_str(), output.c_str(), 0, 0, 0, 0, 1, d.data(), log_callback), 0u);
    EXPECT_TRUE(g_log.messages.empty());
    EXPECT_TRUE(fs::exists(output));
}

// One frame every ten minutes: the second packet carries ten minutes of
// sound. The callback answers the first report made while that packet is
// being coded with a cancel, and the mix stops there.
TEST(MixRates, CancelActsInsideALongPacket) {
    fwtest::ScratchDir dir;
    const std::string input = dir.file("in.orv"), output = dir.file("out.orv");
    make_input(input);
    g_log = {};
    g_log.cancel_on_repeat = true;
    ChordSource source{22050, 1};
    std::vector<OrvoMixTrack> d = {{2, 22050, 16, 1, 4, &source, mix_fill}};
    EXPECT_EQ(OrvoMix(input.c_str(), output.c_str(), 0, 1, 600, 0, 1, d.data(), log_callback), 0u);
    ASSERT_GE(g_log.progress_frames.size(), 3u);
    EXPECT_EQ(g_log.progress_frames[0], 0u);
    EXPECT_EQ(g_log.progress_frames.back(), 1u);
    // Far less than the ten minutes the packet needed was asked for.
    EXPECT_LT(source.frames_delivered, 600ull * 22050 / 4);
    EXPECT_TRUE(g_log.messages.empty());
    EXPECT_FALSE(fs::exists(output));
    EXPECT_FALSE(fs::exists(output + ".tmp"));
}

}  // namespace
