// The block-type painters of the picture decoder. Each paints `count` blocks
// from the cursor on (leaving the cursor after them), reading the values it
// needs from the value trees.
#pragma once

#include <cstdint>

#include "kvtutil/zembra/bit_reader.h"
#include "kvtutil/zembra/block_paint.h"
#include "kvtutil/zembra/code_tree.h"

namespace fw::zembra {

struct PictureTrees {
    ValueTree& map;
    ValueTree& colour;
    ValueTree& full;
    ValueTree& type;
};

enum class FullBlockMode { kNormal, kDouble, kHalf };

// Mono: per block a colour pair, then a 16-bit map choosing between them.
void paint_mono(BitReader& in, PictureTrees& t, BlockCursor& at, uint32_t count);
// Full: pixel pairs per row (normal), per two rows (half), or doubled pixels
// per two rows (double).
void paint_full(BitReader& in, PictureTrees& t, BlockCursor& at, uint32_t count, FullBlockMode mode);
// Solid: every pixel the colour of the type word.
void paint_solid(BlockCursor& at, uint32_t count, uint32_t colour);

}  // namespace fw::zembra
