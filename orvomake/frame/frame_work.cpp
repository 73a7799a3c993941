// Carving of the per-frame work area.
#include "orvomake/frame/frame_work.h"

#include <algorithm>
#include <new>

namespace fw {

bool FrameWork::init(const FrameLayout& layout) {
    size_t blocks = 0, areas = 0, largest = 0;
    for (int p = 0; p < 4; ++p) {
        if (!layout.coded[p]) continue;
        const size_t n = size_t{layout.width[p] / 8} * (layout.height[p] / 8);
        blocks += n;
        largest = std::max(largest, n);
        if (layout.merged[p]) areas += size_t{layout.width[p] / 16} * (layout.height[p] / 16);
    }
    blocks_.reset(new (std::nothrow) BlockAnalysis[blocks]());
    areas_.reset(new (std::nothrow) AreaAnalysis[std::max<size_t>(areas, 1)]());
    decisions_.reset(new (std::nothrow) BlockDecision[std::max<size_t>(largest, 1)]);
    writer_.reset(new (std::nothrow) PlaneWriter());
    if (!blocks_ || !areas_ || !decisions_ || !writer_) return false;
    block_count_ = blocks;
    area_count_ = areas;
    size_t next_block = 0, next_area = 0;
    for (int p = 0; p < 4; ++p) {
        planes_[p] = PlaneRecords{};
        if (!layout.coded[p]) continue;
        PlaneRecords& r = planes_[p];
        r.columns = layout.width[p] / 8;
        r.rows = layout.height[p] / 8;
        r.blocks = all_blocks().subspan(next_block, size_t{r.columns} * r.rows);
        next_block += r.blocks.size();
        if (layout.merged[p]) {
            r.areas = all_areas().subspan(next_area, size_t{r.columns / 2} * (r.rows / 2));
            next_area += r.areas.size();
        }
    }
    return true;
}

}  // namespace fw
