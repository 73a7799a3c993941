// Grouped allocation: a record and all of its buffers in one aligned block, the
// pieces staggered so that successive buffers start on different cache sets.
#include <cstring>

#include "common/runtime/runtime.h"

namespace fw {
namespace {

constexpr uint32_t kStaticEntries = 32;

struct BlockPlan {
    uint32_t total = 0;
    uint32_t count = 0;
    uint32_t capacity = kStaticEntries;
    void*** slots = static_slots;
    uint32_t* sizes = static_sizes;
    void** static_slots[kStaticEntries] = {};
    uint32_t static_sizes[kStaticEntries] = {};
};

BlockPlan g_plan;  // process-wide per module; one plan is built at a time

uint32_t round_up_32(uint32_t n) { return (n + 31u) & ~31u; }

// Doubles both tables; the old ones are released unless they are the static ones.
bool grow_plan(BlockPlan& plan) {
    const uint32_t capacity = plan.capacity * 2;
    auto* slots = static_cast<void***>(utilmalloc(capacity * sizeof(void**)));
    auto* sizes = static_cast<uint32_t*>(utilmalloc(capacity * sizeof(uint32_t)));
    if (!slots || !sizes) {
        utilfree(slots);
        utilfree(sizes);
        return false;
    }
    std::memcpy(slots, plan.slots, plan.count * sizeof(void**));
    std::memcpy(sizes, plan.sizes, plan.count * sizeof(uint32_t));
    if (plan.slots != plan.static_slots) {
        utilfree(plan.slots);
        utilfree(plan.sizes);
    }
    plan.slots = slots;
    plan.sizes = sizes;
    plan.capacity = capacity;
    return true;
}

}  // namespace

uint32_t block_plan_padded_size(uint32_t total, uint32_t size) {
    const uint32_t s = round_up_32(size);
    const uint32_t stagger = ((total / 32u - s / 32u + 1u) % 32u) * 32u;  // unsigned wrap = mod 32
    return s + stagger;
}

uint32_t BlockPlanAdd(void** slot, uint32_t size) {
    BlockPlan& plan = g_plan;
    if (plan.count == plan.capacity && !grow_plan(plan)) {
        // Without room to record the piece the commit cannot place it: poison the
        // plan so that the commit fails instead of leaving a slot unset.
        plan.total = 0xFFFFFFFFu;
        return plan.count;
    }
    const uint32_t padded = block_plan_padded_size(plan.total, size);
    plan.slots[plan.count] = slot;
    plan.sizes[plan.count] = padded;
    // A total that wraps around would make the commit hand out a block smaller
    // than the pieces; saturate instead so that the commit fails.
    const uint64_t total = uint64_t{plan.total} + padded;
    plan.total = total >= 0xFFFFFFFFull || padded < size ? 0xFFFFFFFFu : static_cast<uint32_t>(total);
    return plan.count++;
}

uint32_t BlockPlanTotal() { return g_plan.total; }

void* BlockPlanCommit(uint32_t head_size) {
    BlockPlan& plan = g_plan;
    const uint64_t head = round_up_32(head_size);
    const uint64_t bytes = head + plan.total;
    void* block = bytes < 0xFFFFFFFFull ? utilmalloc(static_cast<uint32_t>(bytes)) : nullptr;
    plan.total = 0;
    if (block) {
        auto* next = static_cast<unsigned char*>(block) + head;
        for (uint32_t i = 0; i < plan.count; ++i) {
            *plan.slots[i] = next;
            next += plan.sizes[i];
        }
    }
    plan.count = 0;
    return block;
}

}  // namespace fw
