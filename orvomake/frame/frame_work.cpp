// Carving of the per-frame work area.
#include "orvomake/frame/frame_work.h"

#include <algorithm>
#include <new>

namespace fw {
namespace {

bool same_layout(const FrameLayout& a, const FrameLayout& b) {
    for (int p = 0; p < 4; ++p)
        if (a.width[p] != b.width[p] || a.height[p] != b.height[p] || a.coded[p] != b.coded[p] ||
            a.merged[p] != b.merged[p])
            return false;
    return true;
}

}  // namespace

bool FrameWork::init(const FrameLayout& layout) {
    // A session codes every frame with one layout: the arrays of the first
    // frame serve all later ones (the analysis phases reset each record
    // before they fill it).
    if (blocks_ && same_layout(layout, layout_)) return true;
    blocks_.reset();
    size_t blocks = 0, areas = 0;
    for (int p = 0; p < 4; ++p) {
        if (!layout.coded[p]) continue;
        blocks += size_t{layout.width[p] / 8} * (layout.height[p] / 8);
        if (layout.merged[p]) areas += size_t{layout.width[p] / 16} * (layout.height[p] / 16);
    }
    std::unique_ptr<BlockAnalysis[]> block_records(new (std::nothrow) BlockAnalysis[blocks]());
    areas_.reset(new (std::nothrow) AreaAnalysis[std::max<size_t>(areas, 1)]());
    decisions_.reset(new (std::nothrow) BlockDecision[std::max<size_t>(blocks, 1)]);
    if (!block_records || !areas_ || !decisions_) return false;
    for (int p = 0; p < 4; ++p) {
        writers_[p].reset();
        if (layout.coded[p] &&
            !(writers_[p] = std::unique_ptr<PlaneWriter>(new (std::nothrow) PlaneWriter())))
            return false;
    }
    block_count_ = blocks;
    area_count_ = areas;
    size_t next_block = 0, next_area = 0;
    for (int p = 0; p < 4; ++p) {
        planes_[p] = PlaneRecords{};
        first_block_[p] = next_block;
        if (!layout.coded[p]) continue;
        PlaneRecords& r = planes_[p];
        r.columns = layout.width[p] / 8;
        r.rows = layout.height[p] / 8;
        r.blocks = std::span<BlockAnalysis>(block_records.get(), blocks)
                       .subspan(next_block, size_t{r.columns} * r.rows);
        next_block += r.blocks.size();
        if (layout.merged[p]) {
            r.areas = all_areas().subspan(next_area, size_t{r.columns / 2} * (r.rows / 2));
            next_area += r.areas.size();
        }
    }
    layout_ = layout;
    blocks_ = std::move(block_records);  // set last: a failed init is never reused
    return true;
}

}  // namespace fw
