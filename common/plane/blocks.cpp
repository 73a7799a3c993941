// Sample operations of block reconstruction.
#include "common/plane/blocks.h"

namespace fw {

void pattern_block(uint8_t* dst, ptrdiff_t pitch, uint8_t c0, uint8_t c1, const uint8_t rows[8]) {
    for (int y = 0; y < 8; ++y) {
        uint8_t* d = dst + y * pitch;
        const unsigned bits = rows[y];
        // Bit x of the row byte picks the sample for column x: rows[y] = 0x05 sets columns 0 and 2
        // to c1 and the other six to c0.
        for (int x = 0; x < 8; ++x) d[x] = (bits >> x) & 1u ? c1 : c0;
    }
}

void enlarge_block(uint8_t* dst, ptrdiff_t pitch, const uint8_t* src) {
    for (ptrdiff_t y = 0; y < 8; ++y) {
        uint8_t row[16];
        // Each source sample is written twice side by side into a 16-sample row, and that row is
        // stored to two destination rows, so dst must span 16 rows of 16 samples.
        for (ptrdiff_t x = 0; x < 8; ++x) row[2 * x] = row[2 * x + 1] = src[8 * y + x];
        std::memcpy(dst + (2 * y) * pitch, row, 16);
        std::memcpy(dst + (2 * y + 1) * pitch, row, 16);
    }
}

void add_block(uint8_t* dst, ptrdiff_t pitch, const int16_t* diff) {
    for (int y = 0; y < 8; ++y) {
        uint8_t* d = dst + y * pitch;
        // The sum is cut to 8 bits: 250 + 10 stores 4, and 3 + (-5) stores 254.
        for (int x = 0; x < 8; ++x) d[x] = static_cast<uint8_t>(d[x] + diff[8 * y + x]);
    }
}

}  // namespace fw
