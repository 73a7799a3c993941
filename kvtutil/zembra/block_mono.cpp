// Mono blocks: two colours and a map of which pixel takes which.
#include "kvtutil/zembra/block_modes.h"

namespace fw::zembra {

void paint_mono(BitReader& in, PictureTrees& t, BlockCursor& at, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i, at.next()) {
        const uint32_t c = t.colour.decode(in);
        const uint32_t m = t.map.decode(in);
        const uint32_t hi = repeat_byte(c >> 8);
        const uint32_t lo = repeat_byte(c);
        at.put_block(mono_row(m, hi, lo), mono_row(m >> 4, hi, lo), mono_row(m >> 8, hi, lo),
                     mono_row(m >> 12, hi, lo));
    }
}

}  // namespace fw::zembra
