// Grouped allocation: a record and all of its buffers in one aligned block, the
// pieces staggered so that successive buffers start on different cache sets.
#include <cstring>

#include "common/runtime/runtime.h"

namespace fw {
namespace {

uint32_t round_up_32(uint32_t n) { return (n + 31u) & ~31u; }

}  // namespace

BlockPlan::~BlockPlan() {
    if (slots_ != static_slots_) {
        utilfree(slots_);
        utilfree(sizes_);
    }
}

// Doubles both tables; the old ones are released unless they are the static ones.
bool BlockPlan::grow() {
    const uint32_t capacity = capacity_ * 2;
    auto* slots = static_cast<void***>(utilmalloc(capacity * sizeof(void**)));
    auto* sizes = static_cast<uint32_t*>(utilmalloc(capacity * sizeof(uint32_t)));
    if (!slots || !sizes) {
        utilfree(slots);
        utilfree(sizes);
        return false;
    }
    std::memcpy(slots, slots_, count_ * sizeof(void**));
    std::memcpy(sizes, sizes_, count_ * sizeof(uint32_t));
    if (slots_ != static_slots_) {
        utilfree(slots_);
        utilfree(sizes_);
    }
    slots_ = slots;
    sizes_ = sizes;
    capacity_ = capacity;
    return true;
}

uint32_t block_plan_padded_size(uint32_t total, uint32_t size) {
    const uint32_t s = round_up_32(size);
    const uint32_t stagger = ((total / 32u - s / 32u + 1u) % 32u) * 32u;  // unsigned wrap = mod 32
    return s + stagger;
}

uint32_t BlockPlanAdd(BlockPlan& plan, void** slot, uint32_t size) {
    if (plan.count_ == plan.capacity_ && !plan.grow()) {
        // Without room to record the piece the commit cannot place it: poison the
        // plan so that the commit fails instead of leaving a slot unset.
        plan.total_ = 0xFFFFFFFFu;
        return plan.count_;
    }
    const uint32_t padded = block_plan_padded_size(plan.total_, size);
    plan.slots_[plan.count_] = slot;
    plan.sizes_[plan.count_] = padded;
    // A total that wraps around would make the commit hand out a block smaller
    // than the pieces; saturate instead so that the commit fails.
    const uint64_t total = uint64_t{plan.total_} + padded;
    plan.total_ = total >= 0xFFFFFFFFull || padded < size ? 0xFFFFFFFFu : static_cast<uint32_t>(total);
    return plan.count_++;
}

uint32_t BlockPlanTotal(const BlockPlan& plan) { return plan.total_; }

void* BlockPlanCommit(BlockPlan& plan, uint32_t head_size) {
    const uint64_t head = round_up_32(head_size);
    const uint64_t bytes = head + plan.total_;
    void* block = bytes < 0xFFFFFFFFull ? utilmalloc(static_cast<uint32_t>(bytes)) : nullptr;
    plan.total_ = 0;
    if (block) {
        auto* next = static_cast<unsigned char*>(block) + head;
        for (uint32_t i = 0; i < plan.count_; ++i) {
            *plan.slots_[i] = next;
            next += plan.sizes_[i];
        }
    }
    plan.count_ = 0;
    return block;
}

}  // namespace fw
