// Block types of the plane bitstream and the sample operations that rebuild
// 8 x 8 blocks: fills, two-color patterns, raw samples, copies and the 2x
// enlargement of scaled blocks. Samples are addressed with a row pitch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace fw {

enum BlockType : uint8_t {
    kBlockSkip = 0,
    kBlockScaled = 1,
    kBlockMotion = 2,
    kBlockRun = 3,
    kBlockResidue = 4,
    kBlockIntra = 5,
    kBlockFill = 6,
    kBlockInter = 7,
    kBlockPattern = 8,
    kBlockRaw = 9,
};
inline constexpr int kBlockTypeCount = 10;

// Sub-types a scaled block may carry.
inline constexpr bool is_scaled_sub_type(uint32_t t) {
    return t == kBlockRun || t == kBlockIntra || t == kBlockFill || t == kBlockPattern || t == kBlockRaw;
}

inline void fill_block(uint8_t* dst, ptrdiff_t pitch, uint8_t color) {
    for (int y = 0; y < 8; ++y) std::memset(dst + y * pitch, color, 8);
}

// Bit j of rows[y] selects c1 for column j, c0 when clear.
void pattern_block(uint8_t* dst, ptrdiff_t pitch, uint8_t c0, uint8_t c1, const uint8_t rows[8]);

// 64 samples, row by row.
inline void raw_block(uint8_t* dst, ptrdiff_t pitch, const uint8_t* src) {
    for (ptrdiff_t y = 0; y < 8; ++y) std::memcpy(dst + y * pitch, src + 8 * y, 8);
}

// Copies 8 x 8 samples; each row goes through a register, so source and
// destination may be the same memory.
inline void copy_block(uint8_t* dst, ptrdiff_t dst_pitch, const uint8_t* src, ptrdiff_t src_pitch) {
    for (int y = 0; y < 8; ++y) {
        uint64_t row;
        std::memcpy(&row, src + y * src_pitch, 8);
        std::memcpy(dst + y * dst_pitch, &row, 8);
    }
}

// Each sample of the 8 x 8 block `src` (pitch 8) fills a 2 x 2 square of the
// 16 x 16 area at dst.
void enlarge_block(uint8_t* dst, ptrdiff_t pitch, const uint8_t* src);

// dst += diff, modulo 256 (diff in block order, 64 values).
void add_block(uint8_t* dst, ptrdiff_t pitch, const int16_t* diff);

}  // namespace fw
