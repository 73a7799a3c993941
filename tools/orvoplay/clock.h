// The clocks playback runs on. Times are microseconds of movie time.
//
// With sound, the sound device is the master: the movie time is the time of
// the sample it is playing. Without sound (or with a forced rate) a pausable
// stopwatch on the monotonic system clock takes its place. Tests drive a
// ManualClock instead.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace fw::orvoplay {

// Monotonic system time in microseconds.
int64_t system_micros();

class MediaClock {
public:
    virtual ~MediaClock() = default;
    // Movie time now.
    virtual int64_t now() const = 0;
    virtual void pause(bool paused) = 0;
    // Movie time becomes `t` (after a seek or at the start of a pass).
    virtual void restart(int64_t t) = 0;
};

// A stopwatch that can be paused, reading a time source in microseconds.
class StopwatchClock final : public MediaClock {
public:
    explicit StopwatchClock(int64_t (*source)() = system_micros) : source_(source) { restart(0); }
    int64_t now() const override;
    void pause(bool paused) override;
    void restart(int64_t t) override;

private:
    int64_t (*source_)();
    mutable std::mutex mutex_;
    int64_t base_ = 0;     // movie time at `started_`
    int64_t started_ = 0;  // source time when it last ran on
    bool paused_ = false;
};

// Movie time from the samples the sound device has taken. The device takes
// sound in blocks; between two blocks the time runs on with the system clock,
// never past the end of the block taken last, so it neither jumps nor runs
// ahead of the sound. What the system's sound layer holds after the device
// took it (latency_samples) is subtracted.
class SoundClock final : public MediaClock {
public:
    SoundClock(uint32_t sample_rate, uint32_t latency_samples, int64_t (*source)() = system_micros);

    // Called by the sound device after it took `samples` sample frames.
    void consumed(uint32_t samples);

    int64_t now() const override;
    void pause(bool paused) override;
    void restart(int64_t t) override;
    // Sample frames taken since the last restart.
    uint64_t samples() const;

private:
    int64_t sample_micros(uint64_t samples) const;

    uint32_t rate_;
    int64_t latency_;
    int64_t (*source_)();
    mutable std::mutex mutex_;
    int64_t base_ = 0;
    uint64_t samples_ = 0;
    uint32_t last_block_ = 0;
    int64_t block_time_ = 0;  // source time of the last block
    bool paused_ = false;
    int64_t paused_at_ = 0;
};

}  // namespace fw::orvoplay
