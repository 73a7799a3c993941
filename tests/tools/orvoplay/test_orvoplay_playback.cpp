// The display loop on simulated time: a movie whose decoding takes as long as
// the test says, a view whose waiting moves the time on, and keys pressed at
// given moments. Shows when each frame appears, which are skipped, and what
// the keys do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

#include "tools/orvoplay/playback.h"

namespace {

using namespace fw::orvoplay;

// The simulated clock in microseconds, shared by the movie, the view and the stopwatch. Only
// decoding costs and the view's waits move it, so each run gives the same times.
int64_t g_now = 0;
int64_t sim_time() { return g_now; }

constexpr int64_t kSecond = 1000000;

// A movie of tiny pictures that carry their frame number; decoding a frame
// costs `picture_cost` of simulated time, or `decode_cost` when its picture is
// left out.
class SimMovie final : public Movie {
public:
    SimMovie(uint32_t frames, uint32_t rate) {
        info_.width = 2, info_.height = 1, info_.frames = frames;
        info_.rate_num = rate, info_.rate_den = 1;
        info_.kind = "test";
    }
    const MovieInfo& info() const override { return info_; }
    uint32_t position() const override { return next_; }
    uint64_t stored_bytes(uint32_t) const override { return 1000; }
    // A frame at fail_at fails before any time is spent and leaves next_ where it was. Otherwise
    // decoding adds its cost, and the picture's first four bytes take the frame number, which
    // SimView::show reads back.
    bool next(uint8_t* picture, std::vector<int16_t>&) override {
        if (next_ == fail_at) {
            error_ = "Error decoding frame " + std::to_string(next_ + 1) + ".";
            return false;
        }
        g_now += picture ? picture_cost : decode_cost;
        if (picture) std::memcpy(picture, &next_, 4);
        ++next_;
        return true;
    }
    // Seeking costs no simulated time and drops any queued sound; the next decoded frame is
    // `frame`.
    bool seek(uint32_t frame, std::vector<int16_t>& sound) override {
        sound.clear();
        next_ = frame;
        return true;
    }

    // These are public so play() can set them after construction. fail_at defaults to UINT32_MAX,
    // which no frame index in these tests reaches.
    int64_t picture_cost = 0, decode_cost = 0;
    uint32_t fail_at = UINT32_MAX;

private:
    MovieInfo info_;
    uint32_t next_ = 0;
};

struct Shown {
    uint32_t frame;
    int64_t at;
};

class SimView final : public View {
public:
    bool set_picture(uint32_t, uint32_t, uint32_t, uint32_t, std::string&) override { return true; }
    void show(const uint8_t* pixels) override {
        uint32_t f = 0;
        std::memcpy(&f, pixels, 4);
        shown.push_back({f, g_now});
    }
    void redraw() override {}
    // A key already due is returned without waiting. Otherwise the whole wait passes (wait_ms ×
    // 1000 µs), and a key that fell due during it is returned at the end of the wait, not at its
    // own time.
    ViewEvent next_event(int wait_ms) override {
        if (!keys.empty() && keys.front().first <= g_now) return pop();
        g_now += int64_t{wait_ms} * 1000;
        if (!keys.empty() && keys.front().first <= g_now) return pop();
        return {};
    }
    void set_title(const std::string& t) override { title = t; }
    void toggle_full_screen() override { ++full_screen_toggles; }

    // Keys are held by the simulated time they fall due and are never sorted, so each setup lists
    // them in time order.
    std::deque<std::pair<int64_t, ViewEvent>> keys;
    std::vector<Shown> shown;
    std::string title;
    int full_screen_toggles = 0;

private:
    ViewEvent pop() {
        const ViewEvent e = keys.front().second;
        keys.pop_front();
        return e;
    }
};

struct SimRun {
    PlayResult result;
    std::vector<Shown> shown;
};

struct SimSetup {
    uint32_t frames = 240, rate = 24;
    uint32_t pace_rate = 24;  // 0: as fast as possible
    int64_t picture_cost = 0, decode_cost = 0;
    bool no_skip = false;
    uint32_t disabled = 0;
    uint32_t fail_at = UINT32_MAX;
    std::vector<std::pair<int64_t, Key>> keys;
};

// The clock starts at 100 s, and the setup's key times count from there. The decoder runs
// unthreaded, so its costs land between the view's waits. A pace of 0 gives the decoder no clock.
SimRun play(const SimSetup& s) {
    g_now = 100 * kSecond;
    SimMovie movie(s.frames, s.rate);
    movie.picture_cost = s.picture_cost;
    movie.decode_cost = s.decode_cost;
    movie.fail_at = s.fail_at;
    StopwatchClock clock(sim_time);
    DecoderSettings ds;
    ds.threaded = false;  // decoding takes its simulated time on this thread
    ds.no_skip = s.no_skip;
    ds.clock = s.pace_rate ? &clock : nullptr;
    ds.rate_num = s.pace_rate;
    Decoder decoder(movie, std::move(ds));
    SimView view;
    for (const auto& [at, key] : s.keys) view.keys.push_back({g_now + at, {ViewEvent::kKey, key}});
    PlaybackSettings ps;
    ps.rate_num = s.pace_rate;
    ps.no_skip = s.no_skip;
    ps.disabled_keys = s.disabled;
    ps.title = "Orvo Player - test";
    ps.wall = sim_time;
    Playback playback(movie, decoder, view, clock, nullptr, ps);
    SimRun run;
    run.result = playback.run();
    run.shown = view.shown;
    return run;
}

// At 24 frames a second, 240 frames span 10 s. Each frame must appear at or after its own
// frame_time from the first, and less than 1 ms late, because the view waits in whole
// milliseconds.
TEST(OrvoplayPlayback, TenSecondsPlayInTenSecondsWithEveryFrameOnTime) {
    const SimRun r = play({});
    EXPECT_EQ(r.result.ending, Ending::kEnd);
    EXPECT_EQ(r.result.stats.shown, 240u);
    EXPECT_EQ(r.result.stats.skipped, 0u);
    const int64_t period = kSecond / 24;
    EXPECT_NEAR(static_cast<double>(r.result.stats.wall), 10.0 * kSecond, period);
    ASSERT_EQ(r.shown.size(), 240u);
    const int64_t start = r.shown.front().at;
    for (uint32_t i = 0; i < 240; ++i) {
        EXPECT_EQ(r.shown[i].frame, i);
        const int64_t late = r.shown[i].at - start - fw::orvoplay::frame_time(i, 24, 1);
        EXPECT_GE(late, 0) << i;
        EXPECT_LT(late, 1000) << i;  // within the wait's millisecond
    }
    EXPECT_LT(r.result.stats.end_drift, period);
}

// Each picture costs 60 ms against a 41.7 ms period, so the player falls behind. Frames decoded
// without their picture (left_out, 10 ms each) let it catch up. Shown plus skipped must still make
// all 240, and shown frames only go forward.
TEST(OrvoplayPlayback, ASlowDecoderSkipsLateFramesAndKeepsTheTime) {
    SimSetup s;
    s.picture_cost = 60000;  // slower than a frame period (41.7 ms)
    s.decode_cost = 10000;   // decoding without the picture is cheap
    const SimRun r = play(s);
    EXPECT_EQ(r.result.ending, Ending::kEnd);
    EXPECT_GT(r.result.stats.skipped, 0u);
    EXPECT_GT(r.result.stats.left_out, 0u);
    EXPECT_EQ(r.result.stats.shown + r.result.stats.skipped, 240u);
    EXPECT_LT(r.result.stats.wall, 10 * kSecond + 100000);
    EXPECT_EQ(r.shown.back().frame, 239u);  // the last frame always shows
    for (size_t i = 1; i < r.shown.size(); ++i) EXPECT_GT(r.shown[i].frame, r.shown[i - 1].frame);
}

// With no_skip every picture is decoded at 60 ms, so the run lasts at least 239 × 60 ms = 14.34 s.
TEST(OrvoplayPlayback, NoSkipShowsEveryFrameLate) {
    SimSetup s;
    s.picture_cost = 60000;
    s.decode_cost = 10000;
    s.no_skip = true;
    const SimRun r = play(s);
    EXPECT_EQ(r.result.stats.shown, 240u);
    EXPECT_EQ(r.result.stats.skipped, 0u);
    EXPECT_EQ(r.result.stats.left_out, 0u);
    EXPECT_GE(r.result.stats.wall, 239 * 60000);
}

// A forced pace of 10 stretches 24 frames to 2.4 s, with frame 10 shown 1 s after frame 0. Pace 0
// never waits, so the wall time is at most the 24 ms of decoding plus 1 ms.
TEST(OrvoplayPlayback, ForcedAndFastPaces) {
    SimSetup forced;
    forced.frames = 24;
    forced.pace_rate = 10;
    const SimRun f = play(forced);
    EXPECT_EQ(f.result.stats.shown, 24u);
    EXPECT_NEAR(static_cast<double>(f.result.stats.wall), 2.4 * kSecond, 1000);
    EXPECT_NEAR(static_cast<double>(f.shown[10].at - f.shown[0].at), 1.0 * kSecond, 1000);

    SimSetup fast;
    fast.frames = 24;
    fast.pace_rate = 0;
    fast.picture_cost = 1000;
    const SimRun q = play(fast);
    EXPECT_EQ(q.result.stats.shown, 24u);
    EXPECT_EQ(q.result.stats.skipped, 0u);
    // Every frame as soon as it is decoded: no waiting at all.
    EXPECT_LE(q.result.stats.wall, 24 * 1000 + 1000);
}

// A key at 1 s ends playback with its own ending, after a second's 24 frames and a little more.
// With its bit set in disabled_keys the key does nothing, and all 240 frames play to the end.
TEST(OrvoplayPlayback, KeysEndPauseAndMove) {
    struct Case {
        Key key;
        uint32_t disabled;
        Ending ending;
        uint64_t shown_at_most;
    };
    const Case cases[] = {
        {Key::kPeriod, 0, Ending::kNext, 26},
        {Key::kEscape, 0, Ending::kCancel, 26},
        {Key::kQuit, 0, Ending::kQuit, 26},
        {Key::kEscape, kDisableCancel, Ending::kEnd, 240},
        {Key::kPeriod, kDisableNext, Ending::kEnd, 240},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.key));
        SimSetup s;
        s.disabled = c.disabled;
        s.keys = {{kSecond, c.key}};
        const SimRun r = play(s);
        EXPECT_EQ(r.result.ending, c.ending);
        EXPECT_LE(r.result.stats.shown, c.shown_at_most);
    }
}

// Space at 1 s and again at 3 s pauses for 2 s. The wall time in the stats leaves the pause out
// and stays near 10 s, while the shown times span about 12 s, to within two frame periods.
TEST(OrvoplayPlayback, PauseStopsTheMovieTime) {
    SimSetup s;
    s.keys = {{kSecond, Key::kSpace}, {3 * kSecond, Key::kSpace}};
    const SimRun r = play(s);
    EXPECT_EQ(r.result.stats.shown, 240u);
    EXPECT_EQ(r.result.stats.skipped, 0u);
    // Ten seconds of playing; the two paused ones are not counted.
    EXPECT_NEAR(static_cast<double>(r.result.stats.wall), 10.0 * kSecond, kSecond / 24);
    EXPECT_NEAR(static_cast<double>(r.shown.back().at - r.shown.front().at), 12.0 * kSecond, kSecond / 12);
}

// The right arrow while playing jumps 120 frames at 24 a second. So some gap of at least 100
// frames appears, and fewer than 140 frames show.
TEST(OrvoplayPlayback, ArrowsSeekAndStep) {
    SimSetup seek;
    seek.keys = {{kSecond, Key::kRight}};  // five seconds on
    const SimRun r = play(seek);
    EXPECT_EQ(r.result.ending, Ending::kEnd);
    bool jumped = false;
    for (size_t i = 1; i < r.shown.size(); ++i) jumped |= r.shown[i].frame >= r.shown[i - 1].frame + 100;
    EXPECT_TRUE(jumped);
    EXPECT_LT(r.result.stats.shown, 140u);

    SimSetup step;  // pause, step twice forward and once back, go on
    // While paused, each arrow steps one frame. The keys are 10 µs apart, so each is handled in
    // turn before space resumes playing.
    step.keys = {{kSecond, Key::kSpace},
                 {kSecond + 10, Key::kRight},
                 {kSecond + 20, Key::kRight},
                 {kSecond + 30, Key::kLeft},
                 {kSecond + 40, Key::kSpace}};
    const SimRun t = play(step);
    EXPECT_EQ(t.result.ending, Ending::kEnd);
    std::vector<uint32_t> frames;
    for (const Shown& s : t.shown) frames.push_back(s.frame);
    // Somewhere the frames go f, f + 1, f + 2, f + 1 (two steps on, one back),
    // and playing goes on from there to the end.
    bool stepped = false;
    // The pattern is searched for anywhere in the run, since where the pause falls depends on the
    // frame times.
    for (size_t i = 0; i + 3 < frames.size(); ++i) {
        stepped |= frames[i + 1] == frames[i] + 1 && frames[i + 2] == frames[i] + 2 &&
                   frames[i + 3] == frames[i] + 1;
    }
    EXPECT_TRUE(stepped);
    EXPECT_EQ(frames.back(), 239u);
}

// Frame 100 fails, so frames 0 to 99 (100 of them) are shown. The movie's message, which numbers
// frames from 1, becomes the result's error.
TEST(OrvoplayPlayback, ADamagedFrameEndsPlaybackWithTheReason) {
    SimSetup s;
    s.fail_at = 100;
    const SimRun r = play(s);
    EXPECT_EQ(r.result.ending, Ending::kFailed);
    EXPECT_EQ(r.result.error, "Error decoding frame 101.");
    EXPECT_EQ(r.result.stats.shown, 100u);
}

}  // namespace
