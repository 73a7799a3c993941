// Picture bitstream: type words that start runs of mono, full, skip or solid
// blocks, until every 4 x 4 block of the frame has been visited.
#include <algorithm>

#include "kvtutil/zembra/block_paint.h"
#include "kvtutil/zembra/run_table.h"

namespace fw::zembra {
namespace {

enum BlockType : uint32_t { kMono = 0, kFull = 1, kSkip = 2, kSolid = 3 };
enum FullMode { kNormal, kDouble, kHalf };

struct Trees {
    ValueTree& map;
    ValueTree& colour;
    ValueTree& full;
    ValueTree& type;
};

void paint_mono(BitReader& in, Trees& t, BlockCursor& at, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i, at.next()) {
        const uint32_t c = t.colour.decode(in);
        const uint32_t m = t.map.decode(in);
        const uint32_t hi = repeat_byte(c >> 8);
        const uint32_t lo = repeat_byte(c);
        at.put_block(mono_row(m, hi, lo), mono_row(m >> 4, hi, lo), mono_row(m >> 8, hi, lo),
                     mono_row(m >> 12, hi, lo));
    }
}

void paint_full(BitReader& in, Trees& t, BlockCursor& at, uint32_t count, FullMode mode) {
    for (uint32_t i = 0; i < count; ++i, at.next()) {
        if (mode == kDouble) {
            const uint32_t a = t.full.decode(in);
            const uint32_t b = t.full.decode(in);
            at.put_block(doubled_row(a), doubled_row(a), doubled_row(b), doubled_row(b));
            continue;
        }
        uint32_t rows[4];
        const uint32_t step = mode == kHalf ? 2 : 1;
        for (uint32_t y = 0; y < 4; y += step) {
            const uint32_t a = t.full.decode(in);
            const uint32_t b = t.full.decode(in);
            rows[y] = pair_row(a, b);
            if (mode == kHalf) rows[y + 1] = rows[y];
        }
        at.put_block(rows[0], rows[1], rows[2], rows[3]);
    }
}

void paint_solid(BlockCursor& at, uint32_t count, uint32_t colour) {
    const uint32_t w = repeat_byte(colour);
    for (uint32_t i = 0; i < count; ++i, at.next()) at.put_block(w, w, w, w);
}

FullMode read_full_mode(BitReader& in) {
    if (in.bit()) return kDouble;
    return in.bit() ? kHalf : kNormal;
}

}  // namespace

bool decode_picture(ZembRecord& r, std::span<const uint8_t> bits) {
    for (ValueTree& v : r.trees) v.recent = {};
    Trees t{r.trees[kMapTree], r.trees[kColourTree], r.trees[kFullTree], r.trees[kTypeTree]};
    const uint32_t per_row = r.pub.width / 4;
    const uint32_t coded_height = (r.pub.flags & ZEMB_PICTURE_MASK) == ZEMB_INTERLACED ||
                                          (r.pub.flags & ZEMB_PICTURE_MASK) == ZEMB_DOUBLED
                                      ? r.pub.height / 2
                                      : r.pub.height;
    const uint32_t total = per_row * (coded_height / 4);
    BitReader in(bits);
    BlockCursor at(r.dest, r.pub.flags, per_row, coded_height / 4);
    uint32_t block = 0;
    while (block < total) {
        const uint32_t v = t.type.decode(in);
        const uint32_t count = std::min<uint32_t>(kRunLengths[v >> 2 & 63], total - block);
        switch (v & 3) {
            case kMono:
                paint_mono(in, t, at, count);
                break;
            case kFull:
                paint_full(in, t, at, count, r.magic4 ? read_full_mode(in) : kNormal);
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
