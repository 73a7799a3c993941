// The window rate control driven by the session, with a stand-in frame
// encoder whose packet sizes the tests choose: the budget each frame gets, the
// balance limit after every batch, the floors and the cap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "orvomake.h"
#include "orvomake/rate/rate_control.h"
#include "orvomake/session/frame_coder.h"
#include "orvomake/session/session.h"
#include "tests/support/test_env.h"

namespace {

struct FrameSeen {
    uint32_t frame;
    uint64_t budget;
    uint32_t target, maximum;
    uint64_t file_length;  // when the frame started
};

struct BatchSeen {
    int64_t balance_before, balance_after;
    uint64_t targets;   // the window's target sum
    int64_t unclamped;  // the balance before the limit was applied
};

struct Log {
    std::vector<FrameSeen> frames;
    std::vector<BatchSeen> batches;
    std::vector<uint32_t> luma_bytes;  // plane size the stand-in writes, by frame (cycled)
} g_log;

const fw::Session* g_session = nullptr;  // the session of the batch in progress

bool stand_in_encode(const fw::FrameView& v, uint32_t slot, bool, uint64_t budget, fw::FrameCoded& out) {
    const fw::Session& s = *g_session;
    g_log.frames.push_back({s.stored, budget, s.target[slot], s.maximum[slot], s.file_length});
    const uint32_t want = g_log.luma_bytes[s.stored % g_log.luma_bytes.size()];
    for (int p = 0; p < 4; ++p) {
        if (!v.output[p]) continue;
        out.plane_bytes[p] = p == 0 ? std::min(want, v.output_bytes[0]) & ~3u : 4;
        std::memset(v.output[p], 0, out.plane_bytes[p]);
    }
    out.error = 0;
    return true;
}

void stand_in_batch(fw::Session& s, bool final) {
    g_session = &s;
    BatchSeen b{};
    b.balance_before = s.balance;
    for (uint32_t h = 0; h < s.buffered; ++h) b.targets += s.target[h];
    const uint64_t length = s.file_length;
    const uint32_t stored = s.stored;
    uint64_t done_targets = 0;
    fw::RateControlBatch(s.rate_view, s.frame_view, final, stand_in_encode);
    for (uint32_t h = 0; h < s.stored - stored; ++h) done_targets += s.target[h];
    b.unclamped =
        b.balance_before + static_cast<int64_t>(done_targets) - static_cast<int64_t>(s.file_length - length);
    b.balance_after = s.balance;
    g_log.batches.push_back(b);
}

class RateControlSession : public ::testing::Test {
protected:
    void SetUp() override {
        g_log = Log{};
        previous_ = fw::SetBatchCoder(stand_in_batch);
    }
    void TearDown() override { fw::SetBatchCoder(previous_); }

    // A grayscale 64 x 64 session.
    OrvoMakeSession* open(uint32_t frames, uint32_t preview) {
        return OrvoMake(dir_.file("r.orv").c_str(), 64 * 4, 64, 64, frames, 0, 100, 25, 1, 0, nullptr,
                        preview, nullptr);
    }

    fwtest::ScratchDir dir_;
    fw::BatchCoder previous_ = nullptr;
};

// Gray pixels of value v.
std::vector<uint32_t> flat(uint8_t v) { return std::vector<uint32_t>(64 * 64, 0xFF000000u | v * 0x010101u); }

// Columns alternating between two grays, starting with `phase`.
std::vector<uint32_t> stripes(int phase) {
    std::vector<uint32_t> px(64 * 64);
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x) px[y * 64 + x] = ((x + phase) % 2 ? 0xFFC0C0C0u : 0xFF404040u);
    return px;
}

TEST_F(RateControlSession, BalanceStaysWithinTheWindowTargetsAfterEveryBatch) {
    // Packets far below and far above the targets, in bursts, push the balance
    // against both limits.
    g_log.luma_bytes = {8, 8, 8, 8, 8, 8, 4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000};
    std::mt19937 rng(3);
    OrvoMakeSession* s = open(60, 4);
    ASSERT_NE(s, nullptr);
    for (uint32_t f = 0; f < 60; ++f) {
        const uint32_t target = 200 + rng() % 2000;
        OrvoMakePutVideo(s, target, 3 * target, f == 0, flat(static_cast<uint8_t>(f * 3)).data());
    }
    ASSERT_GT(OrvoMakeClose(s, 0), 0u);
    ASSERT_EQ(g_log.frames.size(), 60u);
    bool above = false, below = false;
    for (const BatchSeen& b : g_log.batches) {
        const int64_t limit = static_cast<int64_t>(b.targets);
        EXPECT_LE(b.balance_after, limit);
        EXPECT_GE(b.balance_after, -limit);
        EXPECT_EQ(b.balance_after, std::clamp(b.unclamped, -limit, limit));
        above |= b.unclamped > limit;
        below |= b.unclamped < -limit;
    }
    EXPECT_TRUE(above);
    EXPECT_TRUE(below);
    // Every budget respects the floors and the cap.
    for (const FrameSeen& f : g_log.frames) {
        EXPECT_GE(f.budget, std::min<uint64_t>(f.target / 10, f.maximum));
        EXPECT_LE(f.budget, f.maximum);
    }
}

TEST_F(RateControlSession, FramesShareTheWindowByComplexity) {
    // Two frames, one final batch, W = 2 x 20000. Stripes of two grays:
    // entropy E = 4096 bits = 512 bytes. A key frame counts 1.5 E = 768; the
    // next frame, every sample changed, E; unchanged, 0.
    struct Case {
        const char* name;
        int second_phase;
        bool second_key;
        uint64_t first_budget;
    };
    const Case cases[] = {
        {"key frame weighs 1.5 times a changed frame", 1, false, 40000 * 768 / (768 + 512)},
        {"two key frames of equal entropy", 1, true, 20000},
        {"the second frame unchanged", 0, false, 40000},
    };
    g_log.luma_bytes = {1000};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_log.frames.clear();
        OrvoMakeSession* s = open(2, 2);
        ASSERT_NE(s, nullptr);
        OrvoMakePutVideo(s, 20000, 100000, 1, stripes(0).data());
        OrvoMakePutVideo(s, 20000, 100000, c.second_key, stripes(c.second_phase).data());
        ASSERT_EQ(g_log.frames.size(), 2u);
        EXPECT_EQ(g_log.frames[0].budget, c.first_budget);
        // The second frame gets what the first left of the window (its share
        // of the remaining complexity is all of it), at least a tenth of its
        // target.
        const uint64_t first_packet = g_log.frames[1].file_length - g_log.frames[0].file_length;
        EXPECT_EQ(g_log.frames[1].budget, std::max<uint64_t>(40000 - first_packet, 2000));
        OrvoMakeClose(s, 1);
    }
}

TEST_F(RateControlSession, UnchangedFramesShareEquallyAndFloorsAndCapApply) {
    // Preview 4: the first batch holds the key frame and three copies; later
    // windows hold only copies (complexity 0) and share equally.
    g_log.luma_bytes = {400};
    OrvoMakeSession* s = open(8, 4);
    ASSERT_NE(s, nullptr);
    const uint32_t targets[8] = {8000, 8000, 8000, 8000, 8000, 80000, 8000, 8000};
    const uint32_t maxima[8] = {100000, 100000, 100000, 100000, 100000, 100000, 100000, 900};
    for (uint32_t f = 0; f < 8; ++f) OrvoMakePutVideo(s, targets[f], maxima[f], f == 0, stripes(0).data());
    ASSERT_EQ(g_log.frames.size(), 8u);
    ASSERT_GE(g_log.batches.size(), 2u);
    // Frame 1 (second batch, window frames 1..4 all unchanged): (B + 4 x 8000) / 4.
    const BatchSeen& second = g_log.batches[1];
    EXPECT_EQ(g_log.frames[1].budget, static_cast<uint64_t>(second.balance_before + 32000) / 4);
    // Frame 7 has a maximum of 900.
    EXPECT_EQ(g_log.frames[7].budget, 900u);
    OrvoMakeClose(s, 1);
}

// Noise as 16-bit stereo sound: it compresses poorly.
uint32_t noisy_sound(OrvoMakeSession*, void* user, void* buffer, uint32_t bytes) {
    auto& rng = *static_cast<std::mt19937*>(user);
    auto* out = static_cast<uint8_t*>(buffer);
    for (uint32_t i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(rng());
    return bytes;
}

TEST_F(RateControlSession, AudioReservationLargerThanTheWindowLeavesTheFloor) {
    // 44100 Hz stereo at 25 frames per second: 7056 decoded bytes a frame,
    // more than a window of 4 x 500 bytes can hold even when well compressed.
    // The track's sound runs 0.75 s ahead of the pictures, so from frame 21
    // on the track has nothing left to send and nothing is set aside.
    struct Case {
        const char* name;
        bool sound;
    };
    constexpr uint32_t kFrames = 40;
    for (const Case c : {Case{"with sound", true}, Case{"without sound", false}}) {
        SCOPED_TRACE(c.name);
        g_log = Log{};
        g_log.luma_bytes = {100};
        std::mt19937 rng(9);
        OrvoMakeTrack track{7, 44100, 16, 2, 50, &rng, noisy_sound};
        OrvoMakeSession* s = OrvoMake(dir_.file("a.orv").c_str(), 64 * 4, 64, 64, kFrames, 0, 100, 25, 1,
                                      c.sound ? 1 : 0, c.sound ? &track : nullptr, 4, nullptr);
        ASSERT_NE(s, nullptr);
        for (uint32_t f = 0; f < kFrames; ++f)
            OrvoMakePutVideo(s, 500, 100000, f == 0, flat(static_cast<uint8_t>(f * 5)).data());
        ASSERT_EQ(g_log.frames.size(), kFrames);
        for (const FrameSeen& f : g_log.frames) {
            if (f.frame > 16) break;
            if (c.sound)
                EXPECT_EQ(f.budget, 50u) << f.frame;  // the tenth of the target
            else
                EXPECT_GT(f.budget, 50u) << f.frame;
        }
        EXPECT_GT(OrvoMakeClose(s, 0), 0u);
    }
}

TEST_F(RateControlSession, OverspendingLeavesLaterFramesTheTenthOfTheirTarget) {
    // Every packet far above its target: the window is soon overdrawn and each
    // frame gets the floor T / 10.
    g_log.luma_bytes = {4400};
    OrvoMakeSession* s = open(12, 3);
    ASSERT_NE(s, nullptr);
    for (uint32_t f = 0; f < 12; ++f)
        OrvoMakePutVideo(s, 1000, 50000, f == 0, flat(static_cast<uint8_t>(f * 9)).data());
    ASSERT_EQ(g_log.frames.size(), 12u);
    EXPECT_EQ(g_log.frames.back().budget, 100u);
    OrvoMakeClose(s, 1);
}

}  // namespace
