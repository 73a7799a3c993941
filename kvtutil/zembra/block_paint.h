// Painting 4 x 4 blocks into the destination, one 32-bit row at a time. A
// block row's four pixel rows lie on consecutive lines (normal), on every
// second line (interlaced), or each on two consecutive lines (doubled).
#pragma once

#include <cstdint>
#include <cstring>

#include "kvtutil/zembra/zembra_record.h"

namespace fw::zembra {

class BlockCursor {
public:
    BlockCursor(const Destination& d, uint32_t picture_flags, uint32_t blocks_per_row, uint32_t block_rows)
        : dest_(d), per_row_(blocks_per_row), block_rows_(block_rows) {
        const uint32_t mode = picture_flags & ZEMB_PICTURE_MASK;
        spaced_ = mode == ZEMB_INTERLACED || mode == ZEMB_DOUBLED;
        twice_ = mode == ZEMB_DOUBLED;
        set_rows();
    }

    // Moves to block `index` of the picture (row by row of blocks).
    void seek(uint32_t index) {
        const uint32_t by = index / per_row_;
        bx_ = index % per_row_;
        if (by != by_) {
            by_ = by;
            set_rows();
        }
    }
    void next() {
        if (++bx_ == per_row_) {
            bx_ = 0;
            ++by_;
            set_rows();
        }
    }

    void put_row(uint32_t y, uint32_t word) const {
        uint8_t* p = rows_[y] + 4 * bx_;
        std::memcpy(p, &word, 4);
        if (twice_) std::memcpy(p + dest_.step, &word, 4);
    }
    void put_block(uint32_t r0, uint32_t r1, uint32_t r2, uint32_t r3) const {
        put_row(0, r0);
        put_row(1, r1);
        put_row(2, r2);
        put_row(3, r3);
    }

private:
    // Past the last row of blocks nothing is painted; its rows are not formed.
    void set_rows() {
        if (by_ >= block_rows_) return;
        const intptr_t first = static_cast<intptr_t>(by_) * (spaced_ ? 8 : 4);
        const intptr_t gap = spaced_ ? 2 : 1;
        for (intptr_t y = 0; y < 4; ++y) rows_[y] = dest_.line0 + (first + y * gap) * dest_.step;
    }

    Destination dest_;
    uint32_t per_row_;
    uint32_t block_rows_;
    uint32_t bx_ = 0;
    uint32_t by_ = 0;
    bool spaced_ = false;
    bool twice_ = false;
    uint8_t* rows_[4] = {};
};

inline uint32_t repeat_byte(uint32_t v) { return (v & 0xFF) * 0x01010101u; }

// Row of a mono block: for pixel x, the high colour where bit x of the
// nibble is set.
inline uint32_t mono_row(uint32_t nibble, uint32_t hi4, uint32_t lo4) {
    static constexpr uint32_t kMasks[16] = {
        0x00000000, 0x000000FF, 0x0000FF00, 0x0000FFFF, 0x00FF0000, 0x00FF00FF, 0x00FFFF00, 0x00FFFFFF,
        0xFF000000, 0xFF0000FF, 0xFF00FF00, 0xFF00FFFF, 0xFFFF0000, 0xFFFF00FF, 0xFFFFFF00, 0xFFFFFFFF};
    const uint32_t m = kMasks[nibble & 15];
    return (hi4 & m) | (lo4 & ~m);
}

// Pixels b & 255, b >> 8, a & 255, a >> 8.
inline uint32_t pair_row(uint32_t a, uint32_t b) { return (b & 0xFFFF) | (a & 0xFFFF) << 16; }

// Pixels v & 255 twice, then v >> 8 twice.
inline uint32_t doubled_row(uint32_t v) { return (v & 0xFF) * 0x0101u | (v >> 8 & 0xFF) * 0x01010000u; }

}  // namespace fw::zembra
