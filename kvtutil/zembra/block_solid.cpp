// Solid blocks: one colour, from the type word.
#include "kvtutil/zembra/block_modes.h"

namespace fw::zembra {

void paint_solid(BlockCursor& at, uint32_t count, uint32_t colour) {
    const uint32_t w = repeat_byte(colour);
    for (uint32_t i = 0; i < count; ++i, at.next()) at.put_block(w, w, w, w);
}

}  // namespace fw::zembra
