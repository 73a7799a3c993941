// The player's timing parts on a time source the tests move by hand: frame
// decisions, the stopwatch and sound clocks, the simulated drive, the sound
// queue's gaps, and the key table.
#include <gtest/gtest.h>

#include <vector>

#include "tools/orvoplay/clock.h"
#include "tools/orvoplay/frame_timing.h"
#include "tools/orvoplay/keys.h"
#include "tools/orvoplay/read_speed.h"
#include "tools/orvoplay/sdl_sound.h"
#include "tools/orvoplay/sound_queue.h"

namespace {

using namespace fw::orvoplay;

int64_t g_now = 0;
int64_t manual_time() { return g_now; }

struct DecisionCase {
    int64_t due, period, now;
    bool last, no_skip;
    FrameAction action;
    int64_t wait;
};

const DecisionCase kDecisions[] = {
    {1000, 40000, 0, false, false, FrameAction::kWait, 1000},   // early: wait for it
    {1000, 40000, 1000, false, false, FrameAction::kShow, 0},   // on time
    {1000, 40000, 40999, false, false, FrameAction::kShow, 0},  // late, but the next is not due yet
    {1000, 40000, 41000, false, false, FrameAction::kSkip, 0},  // the next is due: skip this one
    {1000, 40000, 41000, false, true, FrameAction::kShow, 0},   // /n: never skip
    {1000, 40000, 900000, true, false, FrameAction::kShow, 0},  // the last frame always shows
};

TEST(OrvoplayTiming, FrameDecisions) {
    for (const DecisionCase& c : kDecisions) {
        SCOPED_TRACE(testing::Message() << "due " << c.due << " now " << c.now);
        const FrameDecision d = decide_frame({c.due, c.period, c.last}, c.now, c.no_skip);
        EXPECT_EQ(d.action, c.action);
        EXPECT_EQ(d.wait, c.wait);
        EXPECT_EQ(picture_not_needed({c.due, c.period, c.last}, c.now, c.no_skip),
                  c.action == FrameAction::kSkip);
    }
}

TEST(OrvoplayTiming, StopwatchPausesAndRestarts) {
    g_now = 5000000;
    StopwatchClock clock(manual_time);
    g_now += 40000;
    EXPECT_EQ(clock.now(), 40000);
    clock.pause(true);
    g_now += 1000000;  // a second paused does not count
    EXPECT_EQ(clock.now(), 40000);
    clock.pause(false);
    g_now += 10000;
    EXPECT_EQ(clock.now(), 50000);
    clock.restart(2000000);  // a seek
    g_now += 5;
    EXPECT_EQ(clock.now(), 2000005);
}

TEST(OrvoplayTiming, SoundClockFollowsTheSamplesTaken) {
    g_now = 0;
    SoundClock clock(1000, 0, manual_time);  // 1000 samples a second: one sample per millisecond
    EXPECT_EQ(clock.now(), 0);
    clock.consumed(100);  // the device took 100 ms of sound and plays it now
    g_now += 30000;
    EXPECT_EQ(clock.now(), 30000);
    g_now += 500000;  // the device stalls: the time stops at the end of what it took
    EXPECT_EQ(clock.now(), 100000);
    clock.consumed(100);
    g_now += 20000;
    EXPECT_EQ(clock.now(), 120000);
    clock.pause(true);
    g_now += 50000;
    EXPECT_EQ(clock.now(), 120000);
    clock.pause(false);
    g_now += 10000;
    EXPECT_EQ(clock.now(), 130000);
    clock.restart(7000000);
    EXPECT_EQ(clock.now(), 7000000);
    EXPECT_EQ(clock.samples(), 0u);
}

TEST(OrvoplayTiming, SoundClockSubtractsTheLatency) {
    g_now = 0;
    SoundClock clock(1000, 50, manual_time);  // the layer below holds 50 ms
    clock.consumed(100);
    g_now += 20000;
    EXPECT_EQ(clock.now(), 0);  // nothing audible yet
    g_now += 60000;
    EXPECT_EQ(clock.now(), 30000);
}

TEST(OrvoplayTiming, SimulatedDriveDeliversAtItsSpeed) {
    // 100000 bytes a second into a 50000-byte buffer, filled at open.
    ReadSpeed drive(100000, 50000, true, 1000000, 0);
    EXPECT_EQ(drive.ready_at_open(), 500000);
    EXPECT_EQ(drive.take(30000, 500000), 500000);  // in the buffer
    EXPECT_EQ(drive.take(30000, 500000), 600000);  // 10000 missing: 0.1 s
    // The buffer refills while the decoder waits, up to its size.
    EXPECT_EQ(drive.take(50000, 1600000), 1600000);
    EXPECT_EQ(drive.take(1, 1600000), 1600010);
    // A frame larger than the buffer streams through at the drive's speed.
    ReadSpeed empty(100000, 16384, false, 1000000, 0);
    EXPECT_EQ(empty.ready_at_open(), 0);
    EXPECT_EQ(empty.take(200000, 0), 2000000);
}

TEST(OrvoplayTiming, SimulatedDriveStopsAtTheFilesEnd) {
    ReadSpeed drive(1000, 100000, true, 3000, 0);
    EXPECT_EQ(drive.ready_at_open(), 3000000);  // only the file's 3000 bytes
    EXPECT_EQ(drive.take(3000, 3000000), 3000000);
}

TEST(OrvoplayTiming, SoundQueueKeepsLaterSamplesOnTimeAfterAGap) {
    SoundQueue q(2);
    const std::vector<int16_t> first = {1, -1, 2, -2};
    q.push(first);
    std::vector<int16_t> out(8, 77);
    q.pull(out);  // two frames of sound, two of silence
    EXPECT_EQ(out, (std::vector<int16_t>{1, -1, 2, -2, 0, 0, 0, 0}));
    EXPECT_EQ(q.starved_frames(), 2u);
    // The two frames that came late were due during the silence: dropped.
    const std::vector<int16_t> next = {3, -3, 4, -4, 5, -5};
    q.push(next);
    std::vector<int16_t> two(2);
    q.pull(two);
    EXPECT_EQ(two, (std::vector<int16_t>{5, -5}));
    EXPECT_EQ(q.held_frames(), 0u);
}

TEST(OrvoplayTiming, SoundQueueSilenceAfterTheEndIsNoGap) {
    SoundQueue q(1);
    const std::vector<int16_t> all = {9, 8};
    q.push(all);
    q.finish();
    std::vector<int16_t> out(4, 77);
    q.pull(out);
    EXPECT_EQ(out, (std::vector<int16_t>{9, 8, 0, 0}));
    EXPECT_EQ(q.starved_frames(), 0u);
}

TEST(OrvoplayTiming, SoundQueueGrowsAcrossItsWrap) {
    SoundQueue q(1);
    std::vector<int16_t> chunk(50000);
    std::vector<int16_t> out(50000);
    int16_t v = 0;
    for (int round = 0; round < 4; ++round) {
        for (int16_t& s : chunk) s = v++;
        q.push(chunk);
        if (round % 2 == 1) {
            q.pull(out);
            q.pull(out);
        }
    }
    // Everything pushed came out in order: the last pull ends with the last value.
    EXPECT_EQ(out.back(), static_cast<int16_t>(v - 1));
}

struct KeyCase {
    Key key;
    bool paused;
    uint32_t disabled;
    Action action;
    int32_t frames, seconds;
};

const KeyCase kKeys[] = {
    {Key::kSpace, false, 0, Action::kTogglePause, 0, 0},
    {Key::kSpace, false, kDisablePause, Action::kNone, 0, 0},
    {Key::kPeriod, false, 0, Action::kNextMovie, 0, 0},
    {Key::kPeriod, false, kDisableNext, Action::kNone, 0, 0},
    {Key::kEscape, false, 0, Action::kCancel, 0, 0},
    {Key::kEscape, false, kDisableCancel, Action::kNone, 0, 0},
    {Key::kEscape, false, kDisablePause | kDisableNext, Action::kCancel, 0, 0},
    {Key::kQuit, false, 7, Action::kQuit, 0, 0},  // q always quits
    {Key::kFullScreen, false, 0, Action::kFullScreen, 0, 0},
    {Key::kRight, true, 0, Action::kStep, 1, 0},
    {Key::kLeft, true, 0, Action::kStep, -1, 0},
    {Key::kRight, false, 0, Action::kSeek, 0, 5},
    {Key::kLeft, false, 0, Action::kSeek, 0, -5},
    {Key::kUp, false, 0, Action::kSeek, 0, 30},
    {Key::kDown, true, 0, Action::kSeek, 0, -30},
    {Key::kNone, false, 0, Action::kNone, 0, 0},
};

TEST(OrvoplayTiming, KeyTable) {
    for (const KeyCase& c : kKeys) {
        SCOPED_TRACE(static_cast<int>(c.key));
        const KeyAction a = action_for(c.key, c.paused, c.disabled);
        EXPECT_EQ(a.action, c.action);
        EXPECT_EQ(a.frames, c.frames);
        EXPECT_EQ(a.seconds, c.seconds);
    }
}

}  // namespace

namespace {

TEST(OrvoplayTiming, SoundBlocksStayUnderSeventyMilliseconds) {
    struct Case {
        uint32_t rate, block;
    };
    const Case cases[] = {{8000, 512},   {11025, 512},  {22050, 1024}, {32000, 2048},
                          {44100, 2048}, {48000, 2048}, {65535, 4096}, {1, 256}};
    for (const Case& c : cases) EXPECT_EQ(fw::orvoplay::sound_block(c.rate), c.block) << c.rate;
    EXPECT_EQ(fw::orvoplay::sound_latency("dummy", 2048), 0u);
    EXPECT_EQ(fw::orvoplay::sound_latency("disk", 2048), 0u);
    EXPECT_EQ(fw::orvoplay::sound_latency("pulseaudio", 2048), 2048u);
}

}  // namespace
