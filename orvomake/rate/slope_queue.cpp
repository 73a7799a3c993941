// AVL tree of the allocation queue.
#include "orvomake/rate/slope_queue.h"

#include <algorithm>
#include <new>

namespace fw {

void SlopeQueue::refresh(uint32_t i) {
    Node& n = node(i);
    n.height = 1 + std::max(height(n.left), height(n.right));
}

uint32_t SlopeQueue::rotate_left(uint32_t i) {
    const uint32_t r = node(i).right;
    node(i).right = node(r).left;
    node(r).left = i;
    refresh(i);
    refresh(r);
    return r;
}

uint32_t SlopeQueue::rotate_right(uint32_t i) {
    const uint32_t l = node(i).left;
    node(i).left = node(l).right;
    node(l).right = i;
    refresh(i);
    refresh(l);
    return l;
}

uint32_t SlopeQueue::rebalance(uint32_t i) {
    refresh(i);
    const int32_t tilt = height(node(i).left) - height(node(i).right);
    if (tilt > 1) {
        const uint32_t l = node(i).left;
        if (height(node(l).left) < height(node(l).right)) node(i).left = rotate_left(l);
        return rotate_right(i);
    }
    if (tilt < -1) {
        const uint32_t r = node(i).right;
        if (height(node(r).right) < height(node(r).left)) node(i).right = rotate_right(r);
        return rotate_left(i);
    }
    return i;
}

uint32_t SlopeQueue::insert(uint32_t at, uint32_t fresh) {
    if (at == kNone) return fresh;
    // Rotations keep the in-order sequence, so an entry placed to the right of
    // its equals stays after them.
    if (node(fresh).key < node(at).key)
        node(at).left = insert(node(at).left, fresh);
    else
        node(at).right = insert(node(at).right, fresh);
    return rebalance(at);
}

uint32_t SlopeQueue::remove_rightmost(uint32_t at, uint32_t& taken) {
    if (node(at).right == kNone) {
        taken = at;
        return node(at).left;
    }
    node(at).right = remove_rightmost(node(at).right, taken);
    return rebalance(at);
}

uint32_t SlopeQueue::new_node() {
    if (free_ != kNone) {
        const uint32_t i = free_;
        free_ = node(i).left;
        return i;
    }
    if (carved_ == pools_.size() * kPoolNodes) {
        if (pools_.size() >= kNone / kPoolNodes) return kNone;
        std::unique_ptr<Node[]> pool(new (std::nothrow) Node[kPoolNodes]);
        if (!pool) return kNone;
        pools_.push_back(std::move(pool));
    }
    return carved_++;
}

bool SlopeQueue::push(double key, uint32_t record) {
    const uint32_t i = new_node();
    if (i == kNone) return false;
    node(i) = Node{key, record, kNone, kNone, 1};
    root_ = insert(root_, i);
    ++size_;
    return true;
}

bool SlopeQueue::pop(double& key, uint32_t& record) {
    if (root_ == kNone) return false;
    uint32_t taken = kNone;
    root_ = remove_rightmost(root_, taken);
    key = node(taken).key;
    record = node(taken).record;
    node(taken).left = free_;
    free_ = taken;
    --size_;
    return true;
}

void SlopeQueue::clear() {
    root_ = kNone;
    free_ = kNone;
    carved_ = 0;
    size_ = 0;
}

}  // namespace fw
