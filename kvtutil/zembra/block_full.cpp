// Full blocks: every pixel coded, in pairs from the full tree.
#include "kvtutil/zembra/block_modes.h"

namespace fw::zembra {

void paint_full(BitReader& in, PictureTrees& t, BlockCursor& at, uint32_t count, FullBlockMode mode) {
    for (uint32_t i = 0; i < count; ++i, at.next()) {
        if (mode == FullBlockMode::kDouble) {
            const uint32_t a = t.full.decode(in);
            const uint32_t b = t.full.decode(in);
            at.put_block(doubled_row(a), doubled_row(a), doubled_row(b), doubled_row(b));
            continue;
        }
        // Half mode codes rows 0 and 2 and repeats each once.
        uint32_t rows[4];
        const uint32_t step = mode == FullBlockMode::kHalf ? 2 : 1;
        for (uint32_t y = 0; y < 4; y += step) {
            const uint32_t a = t.full.decode(in);
            const uint32_t b = t.full.decode(in);
            rows[y] = pair_row(a, b);
            if (step == 2) rows[y + 1] = rows[y];
        }
        at.put_block(rows[0], rows[1], rows[2], rows[3]);
    }
}

}  // namespace fw::zembra
