// Exhaustive motion search with early abandon on the running SAD.
#include "orvomake/analysis/motion_search.h"

#include <algorithm>

namespace fw {

// Negative offsets stop where the block would leave the plane at 0, and positive ones where its
// last of 8 samples would pass size - 1. If size < pos + 8, hi is 0 and offset 0 alone is written.
// Example: pos 8, size 24, kMotionRange at least 8 gives 0..8, then -8..-1, 17 offsets.
uint32_t motion_axis_order(uint32_t pos, uint32_t size, int8_t out[2 * kMotionRange + 1]) {
    const int lo = -std::min<int>(kMotionRange, static_cast<int>(pos));
    const int room = size >= pos + 8 ? static_cast<int>(size - pos - 8) : 0;
    const int hi = std::min<int>(kMotionRange, room);
    uint32_t n = 0;
    for (int v = 0; v <= hi; ++v) out[n++] = static_cast<int8_t>(v);
    for (int v = lo; v < 0; ++v) out[n++] = static_cast<int8_t>(v);
    return n;
}

MotionResult motion_search_block(const PlaneView& source, const PlaneView& reference, uint32_t block_x,
                                 uint32_t block_y, const SadKernels& kernels) {
    const uint32_t px = block_x * 8;
    const uint32_t py = block_y * 8;
    int8_t xs[2 * kMotionRange + 1];
    int8_t ys[2 * kMotionRange + 1];
    const uint32_t nx = motion_axis_order(px, reference.width, xs);
    const uint32_t ny = motion_axis_order(py, reference.height, ys);
    const uint8_t* block = source.at(px, py);

    // The kernel gets the reference at the block's own position, so the x and y it returns are
    // offsets from it.
    const MotionScan m =
        kernels.motion_scan(block, source.stride, reference.at(px, py), reference.stride, xs, nx, ys, ny);
    MotionResult best;
    best.x = m.x;
    best.y = m.y;
    best.sad = m.sad;
    return best;
}

}  // namespace fw
