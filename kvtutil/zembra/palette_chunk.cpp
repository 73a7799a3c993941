// Palette chunk: runs of kept entries, runs copied from the old palette and
// literal 6-bit colours, until all 256 entries are done. Codes that reach past
// entry 255 or past the chunk are cut off there.
#include <algorithm>
#include <cstring>

#include "kvtutil/zembra/zembra_record.h"

namespace fw::zembra {
namespace {

constexpr uint32_t kEntries = 256;

// 6-bit colour to 8 bits: 0 -> 0, 63 -> 255.
uint8_t expand6(uint8_t v) {
    v &= 63;
    return static_cast<uint8_t>(v * 4 + v / 16);
}

}  // namespace

void apply_palette_codes(std::span<const uint8_t> codes, uint8_t* palette) {
    uint8_t old[3 * kEntries];
    std::memcpy(old, palette, sizeof old);
    uint32_t entry = 0;
    size_t p = 0;
    while (entry < kEntries && p < codes.size()) {
        const uint8_t c = codes[p++];
        if (c & 0x80) {
            entry += (c & 127u) + 1;  // these entries stay as they are
        } else if (c & 0x40) {
            if (p >= codes.size()) break;
            const uint32_t from = codes[p++];
            const uint32_t count = std::min({(c & 63u) + 1, kEntries - from, kEntries - entry});
            std::memcpy(palette + 3 * entry, old + 3 * from, 3 * count);
            entry += (c & 63u) + 1;
        } else {
            if (codes.size() - p < 2) break;
            uint8_t* out = palette + 3 * entry;
            out[0] = expand6(c);
            out[1] = expand6(codes[p]);
            out[2] = expand6(codes[p + 1]);
            p += 2;
            ++entry;
        }
    }
}

}  // namespace fw::zembra
