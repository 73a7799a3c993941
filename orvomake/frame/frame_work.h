// The work area of one frame: the analysis records of every block and area of
// the coded planes, the allocation queue and the decisions handed to the plane
// writer. Block records of all planes lie in one array in the order Y, Cr, Cb,
// alpha (the order in which the allocation breaks ties), area records of the
// merged planes (Y, Cr, Cb) likewise. Each plane has its own decisions and
// plane writer, so that the planes can be written at the same time.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "orvomake/analysis/analysis_types.h"
#include "orvomake/rate/merging.h"
#include "orvomake/rate/slope_queue.h"
#include "orvomake/writer/plane_writer.h"

namespace fw {

struct FrameLayout {
    uint32_t width[4] = {};  // padded plane sizes
    uint32_t height[4] = {};
    bool coded[4] = {};
    bool merged[4] = {};  // planes whose 16 x 16 areas take part in merging
};

class FrameWork {
public:
    // False when the memory cannot be had. A second init with the same layout
    // keeps the arrays (and their contents) of the first.
    bool init(const FrameLayout& layout);

    PlaneRecords plane(int p) const { return planes_[p]; }
    std::span<BlockAnalysis> all_blocks() const { return {blocks_.get(), block_count_}; }
    std::span<AreaAnalysis> all_areas() const { return {areas_.get(), area_count_}; }
    std::span<BlockDecision> decisions(int p) const {
        return {decisions_.get() + first_block_[p], planes_[p].blocks.size()};
    }
    SlopeQueue& queue() { return queue_; }
    PlaneWriter& writer(int p) { return *writers_[p]; }

private:
    std::unique_ptr<BlockAnalysis[]> blocks_;
    std::unique_ptr<AreaAnalysis[]> areas_;
    std::unique_ptr<BlockDecision[]> decisions_;
    std::unique_ptr<PlaneWriter> writers_[4];  // of the coded planes
    FrameLayout layout_;
    size_t first_block_[4] = {};  // of each plane in the block and decision arrays
    size_t block_count_ = 0;
    size_t area_count_ = 0;
    PlaneRecords planes_[4];
    SlopeQueue queue_;
};

}  // namespace fw
