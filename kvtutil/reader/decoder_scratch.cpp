/*
 * Computes every scratch buffer's byte size from the luma width, then adds each buffer to a block
 * plan in the same order as `sizes`.
 */
#include "kvtutil/reader/decoder_scratch.h"

#include "common/runtime/runtime.h"

namespace fw {

void decoder_scratch_plan(DecoderScratch& s, uint32_t luma_width) {
    const uint32_t blocks = luma_width / 8;
    // Adding 515 and clearing the low two bits gives a multiple of four at least 512 above the
    // count. For width 640, blocks is 80 and (80 + 515) & ~3 is 592.
    s.sizes[0] = (blocks + 515) & ~3u;
    s.sizes[1] = (luma_width / 16 + 515) & ~3u;
    s.sizes[2] = blocks * 64 + 512;
    s.sizes[3] = blocks * 8 + 512;
    s.sizes[4] = (blocks + 515) & ~3u;
    s.sizes[5] = (blocks + 515) & ~3u;
    s.sizes[6] = (blocks * 2 + 1027) & ~3u;
    s.sizes[7] = (blocks * 2 + 1027) & ~3u;
    s.sizes[8] = blocks * 48 + 512;
    block_plan_add(s.block_types, s.sizes[0]);
    block_plan_add(s.sub_block_types, s.sizes[1]);
    block_plan_add(s.colors, s.sizes[2]);
    block_plan_add(s.patterns, s.sizes[3]);
    block_plan_add(s.x_offsets, s.sizes[4]);
    block_plan_add(s.y_offsets, s.sizes[5]);
    block_plan_add(s.intra_dc, s.sizes[6]);
    block_plan_add(s.inter_dc, s.sizes[7]);
    block_plan_add(s.runs, s.sizes[8]);
}

}  // namespace fw
