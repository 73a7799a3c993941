// Palette chunks: unchanged runs cost one byte, runs found in the old palette
// two, a literal colour three.
#include <algorithm>

#include "kvtutil/zembra/writer/zembra_writer.h"

namespace fw::zembra {
namespace {

// Compares the RGB triple of entry i of a with entry j of b, since each entry takes three bytes.
bool same(std::span<const uint8_t> a, uint32_t i, std::span<const uint8_t> b, uint32_t j) {
    return a[3 * i] == b[3 * j] && a[3 * i + 1] == b[3 * j + 1] && a[3 * i + 2] == b[3 * j + 2];
}

}  // namespace

std::vector<uint8_t> palette_chunk(std::span<const uint8_t> old_palette,
                                   std::span<const uint8_t> new_palette) {
    // The first byte is the chunk length in 4-byte words; it is filled in only after the codes and
    // padding are known.
    std::vector<uint8_t> out{0};
    uint32_t i = 0;
    while (i < 256) {
        // A kept run stops at 128 entries, the most the seven low bits of 0x80 | (kept - 1) can
        // hold.
        uint32_t kept = 0;
        while (i + kept < 256 && kept < 128 && same(new_palette, i + kept, old_palette, i + kept)) ++kept;
        if (kept) {
            out.push_back(static_cast<uint8_t>(0x80 | (kept - 1)));
            i += kept;
            continue;
        }
        // Finds the longest match of up to 64 entries anywhere in the old palette; the strict
        // comparison keeps the lowest start on ties.
        uint32_t best = 0;
        uint32_t from = 0;
        for (uint32_t s = 0; s < 256; ++s) {
            uint32_t n = 0;
            while (n < 64 && s + n < 256 && i + n < 256 && same(new_palette, i + n, old_palette, s + n)) ++n;
            if (n > best) {
                best = n;
                from = s;
            }
        }
        if (best) {
            out.push_back(static_cast<uint8_t>(0x40 | (best - 1)));
            out.push_back(static_cast<uint8_t>(from));
            i += best;
            continue;
        }
        // Shifting leaves each literal byte at 63 or less, so it never carries the 0x40 or 0x80
        // bit of a run code.
        for (uint32_t c = 0; c < 3; ++c) out.push_back(new_palette[3 * i + c] >> 2);
        ++i;
    }
    // Example: 256 unchanged entries give the length byte and two 0xFF codes, 3 bytes padded to 4,
    // so the length byte is 1.
    out.resize((out.size() + 3) / 4 * 4, 0);
    out[0] = static_cast<uint8_t>(out.size() / 4);
    return out;
}

}  // namespace fw::zembra
