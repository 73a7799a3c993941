// Priority queue of the bandwidth allocation: records keyed by the slope of
// their next move, the greatest slope first and, among equal slopes, the one
// queued last. A balanced search tree (AVL) whose nodes come from pools of 512;
// equal keys go to the right of the existing ones and the rightmost node is
// taken first.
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

    // False when no node could be had (out of memory).
    bool push(double key, uint32_t record);
    // Takes the rightmost entry; false when empty.
    bool pop(double& key, uint32_t& record);
    bool empty() const { return root_ == kNone; }
    uint32_t size() const { return size_; }
    // Empties the queue; the pools are kept for reuse.
    void clear();
    uint32_t pool_count() const { return static_cast<uint32_t>(pools_.size()); }

private:
    static constexpr uint32_t kNone = UINT32_MAX;

    struct Node {
        double key;
        uint32_t record;
        uint32_t left;
        uint32_t right;
        int32_t height;
    };

    Node& node(uint32_t i) { return pools_[i / kPoolNodes][i % kPoolNodes]; }
    int32_t height(uint32_t i) { return i == kNone ? 0 : node(i).height; }
    void refresh(uint32_t i);
    uint32_t rotate_left(uint32_t i);
    uint32_t rotate_right(uint32_t i);
    uint32_t rebalance(uint32_t i);
    uint32_t insert(uint32_t at, uint32_t fresh);
    uint32_t remove_rightmost(uint32_t at, uint32_t& taken);
    uint32_t new_node();

    std::vector<std::unique_ptr<Node[]>> pools_;
    uint32_t free_ = kNone;  // released nodes, chained through `left`
    uint32_t carved_ = 0;    // nodes handed out of the pools so far
    uint32_t root_ = kNone;
    uint32_t size_ = 0;
};

}  // namespace fw
