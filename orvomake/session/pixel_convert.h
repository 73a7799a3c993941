// Turns a frame of 32-bit pixels (bytes blue, green, red, alpha) into the
// session's padded 8-bit planes: Y and alpha at full size, Cr and Cb from each
// 2 x 2 block of pixels, every plane padded to its size by repeating the last
// real column and row.
#pragma once

#include <cstdint>

#include "orvomake/core/worker_pool.h"

namespace fw {

struct PlaneTargets {
    uint8_t* y = nullptr;   // luma_width x luma_height
    uint8_t* cr = nullptr;  // chroma_width x chroma_height; with cb, null to skip chroma
    uint8_t* cb = nullptr;
    uint8_t* alpha = nullptr;  // luma size; null to skip alpha
    uint32_t luma_width = 0, luma_height = 0;
    uint32_t chroma_width = 0, chroma_height = 0;
};

// pixels: the top row; pitch: bytes from one row to the next (may be
// negative). width and height are the picture size, the planes at least
// ((width + 1) / 2, (height + 1) / 2) for chroma and (width, height) for luma.
// With a pool, bands of rows are converted on its threads (the planes come
// out the same).
void ConvertFrame(const uint8_t* pixels, int32_t pitch, uint32_t width, uint32_t height,
                  const PlaneTargets& out, WorkerPool* pool = nullptr);

// The per-pixel and per-block formulas, for reference.
inline uint8_t LumaOf(uint32_t r, uint32_t g, uint32_t b) {
    return static_cast<uint8_t>((263 * r + 516 * g + 100 * b) / 1024 + 16);
}
// rs, gs, bs: sums of the four pixels' components.
inline uint8_t CrOf(int32_t rs, int32_t gs, int32_t bs) {
    return static_cast<uint8_t>((450 * rs - 377 * gs - 73 * bs) / 4096 + 128);
}
inline uint8_t CbOf(int32_t rs, int32_t gs, int32_t bs) {
    return static_cast<uint8_t>((450 * bs - 298 * gs - 152 * rs) / 4096 + 128);
}

}  // namespace fw
