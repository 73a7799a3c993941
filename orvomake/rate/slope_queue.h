// Priority queue of the bandwidth allocation: records keyed by the slope of
// their next move, the greatest slope first and, among equal slopes, the one
// queued last. A binary heap ordered by (slope, push number); its entries live
// in pools of 512 that are kept for reuse.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace fw {

class SlopeQueue {
public:
    static constexpr uint32_t kPoolNodes = 512;

    SlopeQueue() = default;
    SlopeQueue(const SlopeQueue&) = delete;
    SlopeQueue& operator=(const SlopeQueue&) = delete;

    // False when no entry could be had (out of memory).
    bool push(double key, uint32_t record);
    // Takes the entry with the greatest key, among equals the last pushed;
    // false when empty.
    bool pop(double& key, uint32_t& record);
    bool empty() const { return size_ == 0; }
    uint32_t size() const { return size_; }
    // Empties the queue; the pools are kept for reuse.
    void clear();
    uint32_t pool_count() const { return static_cast<uint32_t>(pools_.size()); }

private:
    static constexpr uint32_t kPoolShift = 9;
    static_assert(kPoolNodes == 1u << kPoolShift);

    struct Entry {
        double key;
        uint64_t order;  // push number: later pushes win ties
        uint32_t record;
    };

    // True when a leaves the queue before b.
    static bool first(const Entry& a, const Entry& b) {
        return a.key > b.key || (!(a.key < b.key) && a.order > b.order);
    }
    Entry& at(uint32_t i) { return pools_[i >> kPoolShift][i & (kPoolNodes - 1)]; }
    bool grow();

    std::vector<std::unique_ptr<Entry[]>> pools_;
    uint32_t size_ = 0;
    uint64_t pushes_ = 0;
};

}  // namespace fw
