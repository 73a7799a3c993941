// Binary heap of the allocation queue.
#include "orvomake/rate/slope_queue.h"

#include <new>

namespace fw {

// Caps the pool count so that pools x 512 still fits the 32-bit entry indices. Both the nothrow
// allocation and a throwing push_back end in false, leaving the queue as it was.
bool SlopeQueue::grow() {
    if (pools_.size() >= UINT32_MAX / kPoolNodes) return false;
    std::unique_ptr<Entry[]> pool(new (std::nothrow) Entry[kPoolNodes]);
    if (!pool) return false;
    try {
        pools_.push_back(std::move(pool));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool SlopeQueue::push(double key, uint32_t record) {
    // A new pool is added only when every entry of every pool is in use.
    if (size_ == pools_.size() * kPoolNodes && !grow()) return false;
    // The push number breaks ties between equal keys in favour of the later push.
    const Entry fresh{key, pushes_++, record};
    // Sift up: parents that leave later move down into the hole.
    uint32_t hole = size_++;
    while (hole > 0) {
        const uint32_t parent = (hole - 1) / 2;
        if (!first(fresh, at(parent))) break;
        at(hole) = at(parent);
        hole = parent;
    }
    at(hole) = fresh;
    return true;
}

bool SlopeQueue::pop(double& key, uint32_t& record) {
    if (size_ == 0) return false;
    key = at(0).key;
    record = at(0).record;
    // The last entry is taken out before sifting; when it was the only one, size_ becomes 0 and
    // nothing is put back.
    const Entry last = at(--size_);
    // Sift the last entry down from the root.
    uint32_t hole = 0;
    for (;;) {
        uint32_t child = 2 * hole + 1;
        if (child >= size_) break;
        if (child + 1 < size_ && first(at(child + 1), at(child))) ++child;
        if (!first(at(child), last)) break;
        at(hole) = at(child);
        hole = child;
    }
    if (size_ > 0) at(hole) = last;
    return true;
}

void SlopeQueue::clear() {
    size_ = 0;
    // Push numbers restart, so tie order only holds within one fill of the queue.
    pushes_ = 0;
}

}  // namespace fw
