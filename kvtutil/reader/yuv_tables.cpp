/*
 * Builds, once, the per-byte luma and chroma terms that the reference row conversion looks up and
 * that the SIMD routines must reproduce exactly.
 */
#include "kvtutil/reader/yuv_tables.h"

namespace fw {
namespace {

YuvTables build_tables() {
    YuvTables t{};
    for (int v = 0; v < 256; ++v) {
        const int y = v > 16 ? v - 16 : 0;
        t.luma[v] = static_cast<int16_t>(y * 19077 / 16384);
        // Integer division truncates toward zero: v = 0 gives -8460928 / 32768 = -258.
        t.bu[v] = static_cast<int16_t>((v - 128) * 66101 / 32768);
        t.gu[v] = static_cast<int16_t>((128 - v) * 12837 / 32768);
        t.gv[v] = static_cast<int16_t>((128 - v) * 26639 / 32768);
        t.rv[v] = static_cast<int16_t>((v - 128) * 52299 / 32768);
        t.gray[v] = static_cast<uint8_t>(v <= 16 ? 0 : v >= 235 ? 255 : (v - 16) * 255 / 219);
    }
    return t;
}

}  // namespace

const YuvTables& yuv_tables() {
    static const YuvTables tables = build_tables();
    return tables;
}

}  // namespace fw
