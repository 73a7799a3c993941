// Fixed-point BT.601 studio-range conversion tables shared by the picture copy.
#pragma once

#include <cstdint>

namespace fw {

struct YuvTables {
    int16_t luma[256];  // max(v - 16, 0) * 19077 / 16384, no upper limit
    int16_t bu[256];    // blue from Cb:  (v - 128) * 66101 / 32768
    int16_t gu[256];    // green from Cb: (128 - v) * 12837 / 32768
    int16_t gv[256];    // green from Cr: (128 - v) * 26639 / 32768
    int16_t rv[256];    // red from Cr:   (v - 128) * 52299 / 32768
    uint8_t gray[256];  // 0 up to 16, 255 from 235, linear between
};

// Divisions truncate toward zero.
const YuvTables& yuv_tables();

}  // namespace fw
