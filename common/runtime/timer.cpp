// KVTTimerRead: milliseconds from a fine counter, kept honest by a coarse tick
// count and never allowed to run backwards.
#include <time.h>

#include <mutex>

#include "common/runtime/runtime.h"

namespace fw {
namespace {

uint64_t monotonic_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

uint64_t fine_frequency() { return 1000000000ull; }
uint64_t fine_counter() { return monotonic_ns(); }
uint32_t coarse_tick() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                                 static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}
uint32_t system_ms() { return static_cast<uint32_t>(monotonic_ns() / 1000000u); }

const TimerClock kSystemClock{fine_frequency, fine_counter, coarse_tick, system_ms};

// Per module (each library links its own copy). The clock must not run
// backwards for any caller, so its state is shared by every thread and guarded.
std::mutex g_timer_lock;
TimerState g_timer;

}  // namespace

const TimerClock& system_timer_clock() { return kSystemClock; }

uint32_t timer_read(TimerState& s, const TimerClock& clock) {
    if (s.first_call) {
        s.first_call = false;
        s.frequency = clock.frequency();
        if (s.frequency != 0) {
            s.first_counter = clock.counter();
            s.last_value = 0;
            s.last_tick = clock.tick();
            return 0;
        }
    }
    if (s.frequency == 0) return clock.system_ms();

    const uint64_t counter = clock.counter();
    const uint32_t tick = clock.tick();
    uint32_t ms = static_cast<uint32_t>((counter - s.first_counter) * 1000u / s.frequency) + s.correction;

    // Trust the tick count when the fine counter jumps.
    const int32_t drift = static_cast<int32_t>((tick - s.last_tick) - (ms - s.last_value));
    if (drift > 200 || drift < -200) {
        s.correction += static_cast<uint32_t>(drift);
        ms += static_cast<uint32_t>(drift);
    }
    if (ms - s.last_value > 0xC0000000u) return s.last_value;  // would run backwards
    s.last_value = ms;
    s.last_tick = tick;
    return ms;
}

}  // namespace fw

FW_API uint32_t KVTTimerRead(void) FW_NOEXCEPT {
    const std::lock_guard<std::mutex> lock(fw::g_timer_lock);
    return fw::timer_read(fw::g_timer, fw::system_timer_clock());
}
