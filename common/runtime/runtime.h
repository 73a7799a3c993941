// Runtime services every module carries its own copy of: the millisecond clock,
// the aligned allocator and the grouped allocation ("block plan") that gives a
// record and all of its buffers one aligned block.
#pragma once

#include <cstdint>

#include "kvt_runtime.h"

namespace fw {

// ---- Millisecond clock -------------------------------------------------------

// Where the clock reads time from. The real one uses the monotonic clock; tests
// plug in their own to drive counter leaps and backward steps.
struct TimerClock {
    uint64_t (*frequency)();  // counts per second of the fine counter, 0 if none
    uint64_t (*counter)();    // the fine counter
    uint32_t (*tick)();       // the coarse millisecond tick count
    uint32_t (*system_ms)();  // fallback when there is no fine counter
};

struct TimerState {
    bool first_call = true;
    uint64_t frequency = 0;
    uint64_t first_counter = 0;
    uint32_t correction = 0;
    uint32_t last_value = 0;
    uint32_t last_tick = 0;
};

// One clock reading following the rules of KVTTimerRead, on explicit state.
uint32_t timer_read(TimerState& state, const TimerClock& clock);

const TimerClock& system_timer_clock();

// ---- Grouped allocation --------------------------------------------------------

// Records a piece of `size` bytes whose address BlockPlanCommit stores at `slot`.
// Returns the piece's number in the plan.
uint32_t BlockPlanAdd(void** slot, uint32_t size);
// Running total of the padded pieces recorded so far.
uint32_t BlockPlanTotal();
// Allocates the head record and every recorded piece as one block; empties the
// plan either way. Returns the head (free it with utilfree) or null.
void* BlockPlanCommit(uint32_t head_size);

// Padded size of a piece of `size` bytes added when the plan's total is `total`:
// rounded up to 32, then staggered across cache sets.
uint32_t block_plan_padded_size(uint32_t total, uint32_t size);

// Typed convenience for BlockPlanAdd.
template <typename T>
uint32_t block_plan_add(T*& slot, uint32_t bytes) {
    return BlockPlanAdd(reinterpret_cast<void**>(&slot), bytes);
}

}  // namespace fw
