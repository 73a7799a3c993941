// Block codings to picture codes: the values each block type needs, in the
// order the decoder reads them.
#include "kvtutil/zembra/writer/picture_coder.h"

#include <algorithm>

#include "kvtutil/zembra/run_table.h"

namespace fw::zembra {
namespace {

// One 4x4 block, indexed row first.
struct Block {
    uint8_t px[4][4];
};

// Blocks are counted row by row across the picture; with width 16 there are 4 blocks per row, so
// index 5 starts at pixel x 4, y 4.
Block block_at(std::span<const uint8_t> picture, uint32_t width, uint32_t index) {
    const uint32_t per_row = width / 4;
    const uint32_t x0 = index % per_row * 4;
    const uint32_t y0 = index / per_row * 4;
    Block b;
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) b.px[y][x] = picture[(y0 + y) * width + x0 + x];
    return b;
}

// A tree value; width stays 0 because it only matters for raw codes.
void value(std::vector<PictureCode>& out, uint8_t tree, uint32_t v) {
    out.push_back({tree, 0, static_cast<uint16_t>(v)});
}

// The top-left pixel is the low colour and the first other pixel met is the high one; map bit 4 *
// y + x marks high pixels. A third colour fails, and a one-colour block codes hi equal to lo with
// map 0.
bool code_mono(const Block& b, std::vector<PictureCode>& out) {
    const uint8_t lo = b.px[0][0];
    uint8_t hi = lo;
    uint32_t map = 0;
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 4; ++x) {
            const uint8_t p = b.px[y][x];
            if (p == lo) continue;
            if (hi != lo && p != hi) return false;
            hi = p;
            map |= 1u << (4 * y + x);
        }
    }
    // The colour pair goes before the map.
    value(out, 1, uint32_t{hi} << 8 | lo);
    value(out, 0, map);
    return true;
}

uint32_t pair(uint8_t a, uint8_t b) { return a | uint32_t{b} << 8; }

bool code_full(const Block& b, FullMode mode, std::vector<PictureCode>& out) {
    // Each row is two full-tree codes: the right pair (pixels 2 and 3) before the left pair.
    auto row_codes = [&](uint32_t y) {
        value(out, 2, pair(b.px[y][2], b.px[y][3]));
        value(out, 2, pair(b.px[y][0], b.px[y][1]));
    };
    auto rows_equal = [&](uint32_t y0, uint32_t y1) { return std::equal(b.px[y0], b.px[y0] + 4, b.px[y1]); };
    switch (mode) {
        case FullMode::kNormal:
            for (uint32_t y = 0; y < 4; ++y) row_codes(y);
            return true;
        case FullMode::kHalf:
            // Halved blocks need row 1 equal to row 0 and row 3 equal to row 2; only rows 0 and 2
            // are coded.
            if (!rows_equal(0, 1) || !rows_equal(2, 3)) return false;
            row_codes(0);
            row_codes(2);
            return true;
        case FullMode::kDouble:
            // Doubled blocks also need each pixel pair of rows 0 and 2 to match, leaving one code
            // per row pair made of pixels 0 and 2.
            if (!rows_equal(0, 1) || !rows_equal(2, 3)) return false;
            for (uint32_t y : {0u, 2u}) {
                if (b.px[y][0] != b.px[y][1] || b.px[y][2] != b.px[y][3]) return false;
                value(out, 2, pair(b.px[y][0], b.px[y][2]));
            }
            return true;
    }
    return false;
}

// Double is the single raw bit 1; normal and half are two raw bits with values 0 and 2.
void mode_bits(FullMode mode, std::vector<PictureCode>& out) {
    if (mode == FullMode::kDouble) {
        out.push_back({PictureCode::kRawBits, 1, 1});
    } else {
        out.push_back({PictureCode::kRawBits, 2, static_cast<uint16_t>(mode == FullMode::kHalf ? 2 : 0)});
    }
}

}  // namespace

// Returns the highest index whose table length is at most count, or 0 when no length is.
uint8_t run_index_for(uint32_t count) {
    uint8_t best = 0;
    for (uint8_t i = 0; i < 64; ++i) {
        if (kRunLengths[i] <= count) best = i;
    }
    return best;
}

bool code_picture(std::span<const uint8_t> picture, uint32_t width, uint32_t coded_height, bool magic4,
                  std::span<const BlockRun> runs, std::vector<PictureCode>& out) {
    const uint32_t total = width / 4 * (coded_height / 4);
    // The picture must hold every coded pixel; 320 by 200 gives 80 * 50 = 4000 blocks.
    if (picture.size() < size_t{width} * coded_height) return false;
    uint32_t block = 0;
    for (const BlockRun& run : runs) {
        // Runs are clamped to the blocks still uncoded, so runs past the last block add nothing.
        uint32_t left = std::min(run.count, total - block);
        while (left) {
            // Without a fixed index, each type word takes as many blocks as the chosen length
            // allows, and the loop continues with the rest of the run.
            const uint8_t index = run.run_index ? *run.run_index : run_index_for(left);
            const uint32_t n = std::min<uint32_t>({kRunLengths[index], left, total - block});
            uint32_t data = 0;
            // A solid run carries its colour, the first block's top-left pixel, and every pixel of
            // each of its blocks must equal it.
            if (run.type == 3) {
                data = block_at(picture, width, block).px[0][0];
                for (uint32_t i = 0; i < n; ++i) {
                    const Block b = block_at(picture, width, block + i);
                    if (!std::all_of(&b.px[0][0], &b.px[0][0] + 16, [&](uint8_t p) { return p == data; }))
                        return false;
                }
            }
            // The type sits in bits 0 and 1, the run index in bits 2 to 7 and the solid colour
            // from bit 8.
            value(out, 3, run.type | uint32_t{index} << 2 | data << 8);
            // Mode bits follow the type word once per word; without magic4, full blocks code as
            // normal and carry no mode bits.
            if (run.type == 1 && magic4) mode_bits(run.mode, out);
            // Skip and solid blocks add no codes of their own.
            for (uint32_t i = 0; i < n; ++i) {
                const Block b = block_at(picture, width, block + i);
                if (run.type == 0 && !code_mono(b, out)) return false;
                if (run.type == 1 && !code_full(b, magic4 ? run.mode : FullMode::kNormal, out)) return false;
            }
            block += n;
            // A fixed index makes the run exactly one type word, whatever its count.
            left = run.run_index ? 0 : left - n;
        }
    }
    // False when the runs end before the last block.
    return block == total;
}

}  // namespace fw::zembra
