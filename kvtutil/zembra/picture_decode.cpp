// Picture bitstream: type words that start runs of mono, full, skip or solid
// blocks, until every 4 x 4 block of the frame has been visited.
#include <algorithm>

#include "kvtutil/zembra/block_modes.h"
#include "kvtutil/zembra/run_table.h"

namespace fw::zembra {
namespace {

enum BlockType : uint32_t { kMono = 0, kFull = 1, kSkip = 2, kSolid = 3 };

// "ZMB4" full-block runs start with their mode: 1 double, 01 half, 00 normal.
FullBlockMode read_full_mode(BitReader& in) {
    if (in.bit()) return FullBlockMode::kDouble;
    return in.bit() ? FullBlockMode::kHalf : FullBlockMode::kNormal;
}

uint32_t coded_height(const ZembMovie& m) {
    const uint32_t mode = m.flags & ZEMB_PICTURE_MASK;
    return mode == ZEMB_INTERLACED || mode == ZEMB_DOUBLED ? m.height / 2 : m.height;
}

}  // namespace

bool decode_picture(ZembRecord& r, std::span<const uint8_t> bits) {
    for (ValueTree& v : r.trees) v.recent = {};
    PictureTrees t{r.trees[kMapTree], r.trees[kColourTree], r.trees[kFullTree], r.trees[kTypeTree]};
    const uint32_t per_row = r.pub.width / 4;
    const uint32_t block_rows = coded_height(r.pub) / 4;
    const uint32_t total = per_row * block_rows;
    BitReader in(bits);
    BlockCursor at(r.dest, r.pub.flags, per_row, block_rows);
    uint32_t block = 0;
    while (block < total) {
        const uint32_t v = t.type.decode(in);
        const uint32_t count = std::min<uint32_t>(kRunLengths[v >> 2 & 63], total - block);
        switch (v & 3) {
            case kMono:
                paint_mono(in, t, at, count);
                break;
            case kFull:
                paint_full(in, t, at, count, r.magic4 ? read_full_mode(in) : FullBlockMode::kNormal);
                break;
            case kSkip:
                at.seek(block + count);
                break;
            case kSolid:
                paint_solid(at, count, v >> 8);
                break;
        }
        block += count;
        // Bits past the end read as 0; stop at the run that needed them.
        if (in.overrun()) return false;
    }
    return true;
}

}  // namespace fw::zembra
