// Runtime services every module carries its own copy of: the millisecond clock,
// the aligned allocator and the grouped allocation ("block plan") that gives a
// record and all of its buffers one aligned block.
//
// Thread safety: utilmalloc, utilfree and KVTTimerRead may be called from any
// thread (the clock's state is guarded by a lock); timer_read works on the
// caller's own state; block plans are local objects (see BlockPlan).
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

// One plan of a grouped allocation: the pieces of a record are recorded with
// BlockPlanAdd, then BlockPlanCommit allocates the head record and every piece
// as one aligned block and stores each piece's address at its slot.
//
// Thread safety: a plan is a local object of the open that builds it; nothing
// is shared between plans, so any number of threads may build plans at once.
// One plan must not be used by two threads at the same time.
class BlockPlan {
public:
    BlockPlan() = default;
    ~BlockPlan();
    BlockPlan(const BlockPlan&) = delete;
    BlockPlan& operator=(const BlockPlan&) = delete;

private:
    friend uint32_t BlockPlanAdd(BlockPlan& plan, void** slot, uint32_t size);
    friend uint32_t BlockPlanTotal(const BlockPlan& plan);
    friend void* BlockPlanCommit(BlockPlan& plan, uint32_t head_size);
    bool grow();

    static constexpr uint32_t kStaticEntries = 32;
    uint32_t total_ = 0;
    uint32_t count_ = 0;
    uint32_t capacity_ = kStaticEntries;
    void*** slots_ = static_slots_;
    uint32_t* sizes_ = static_sizes_;
    void** static_slots_[kStaticEntries] = {};
    uint32_t static_sizes_[kStaticEntries] = {};
};

// Records a piece of `size` bytes whose address BlockPlanCommit stores at `slot`.
// Returns the piece's number in the plan.
uint32_t BlockPlanAdd(BlockPlan& plan, void** slot, uint32_t size);
// Running total of the padded pieces recorded so far.
[[nodiscard]] uint32_t BlockPlanTotal(const BlockPlan& plan);
// Allocates the head record and every recorded piece as one block; empties the
// plan either way. Returns the head (free it with utilfree) or null.
[[nodiscard]] void* BlockPlanCommit(BlockPlan& plan, uint32_t head_size);

// Padded size of a piece of `size` bytes added when the plan's total is `total`:
// rounded up to 32, then staggered across cache sets.
uint32_t block_plan_padded_size(uint32_t total, uint32_t size);

// Typed convenience for BlockPlanAdd.
template <typename T>
uint32_t block_plan_add(BlockPlan& plan, T*& slot, uint32_t bytes) {
    return BlockPlanAdd(plan, reinterpret_cast<void**>(&slot), bytes);
}

}  // namespace fw
