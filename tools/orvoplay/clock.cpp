// Pausable clocks on the system clock and on the sound device.
#include "clock.h"

#include <time.h>

#include <algorithm>

namespace fw::orvoplay {

int64_t system_micros() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t{ts.tv_sec} * 1000000 + ts.tv_nsec / 1000;
}

int64_t StopwatchClock::now() const {
    std::lock_guard lock(mutex_);
    return paused_ ? base_ : base_ + (source_() - started_);
}

void StopwatchClock::pause(bool paused) {
    std::lock_guard lock(mutex_);
    if (paused == paused_) return;
    const int64_t t = source_();
    if (paused) base_ += t - started_;
    started_ = t;
    paused_ = paused;
}

void StopwatchClock::restart(int64_t t) {
    std::lock_guard lock(mutex_);
    base_ = t;
    started_ = source_();
}

SoundClock::SoundClock(uint32_t sample_rate, uint32_t latency_samples, int64_t (*source)())
    : rate_(sample_rate ? sample_rate : 1), source_(source) {
    latency_ = sample_micros(latency_samples);
    block_time_ = source_();
}

int64_t SoundClock::sample_micros(uint64_t samples) const {
    return static_cast<int64_t>(samples * 1000000 / rate_);
}

void SoundClock::consumed(uint32_t samples) {
    std::lock_guard lock(mutex_);
    samples_ += samples;
    last_block_ = samples;
    block_time_ = source_();
}

int64_t SoundClock::now() const {
    std::lock_guard lock(mutex_);
    // The block taken last starts playing once the one before it is out,
    // `latency_` after it was taken; it covers its own length from then on.
    const int64_t played = sample_micros(samples_ - last_block_);
    const int64_t since = (paused_ ? paused_at_ : source_()) - block_time_;
    const int64_t into_block = std::clamp<int64_t>(since, 0, sample_micros(last_block_));
    return base_ + std::max<int64_t>(0, played + into_block - latency_);
}

void SoundClock::pause(bool paused) {
    std::lock_guard lock(mutex_);
    if (paused == paused_) return;
    const int64_t t = source_();
    if (paused) {
        paused_at_ = t;
    } else {
        block_time_ += t - paused_at_;  // the pause does not count as playing
    }
    paused_ = paused;
}

void SoundClock::restart(int64_t t) {
    std::lock_guard lock(mutex_);
    base_ = t;
    samples_ = 0;
    last_block_ = 0;
    block_time_ = source_();
    paused_at_ = block_time_;
}

uint64_t SoundClock::samples() const {
    std::lock_guard lock(mutex_);
    return samples_;
}

}  // namespace fw::orvoplay
