// Pixel conversion of the encoder session.
#include "orvomake/session/pixel_convert.h"

#include <cstddef>
#include <cstring>

#include "common/format/orvo_format.h"

namespace fw {
namespace {

inline const uint8_t* row_at(const uint8_t* top, int32_t pitch, uint32_t y) {
    return top + static_cast<ptrdiff_t>(pitch) * static_cast<ptrdiff_t>(y);
}

// Extends rows 0..rows-1 of a plane from `width` real samples to `stride`,
// then copies the last real row down to `height`.
void pad_plane(uint8_t* plane, uint32_t width, uint32_t rows, uint32_t stride, uint32_t height) {
    if (width == 0 || rows == 0) return;
    if (stride > width) {
        for (uint32_t y = 0; y < rows; ++y) {
            uint8_t* row = plane + size_t{y} * stride;
            std::memset(row + width, row[width - 1], stride - width);
        }
    }
    const uint8_t* last = plane + size_t{rows - 1} * stride;
    for (uint32_t y = rows; y < height; ++y) std::memcpy(plane + size_t{y} * stride, last, stride);
}

void luma_alpha_rows(const uint8_t* pixels, int32_t pitch, uint32_t width, uint32_t height,
                     const PlaneTargets& out) {
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* src = row_at(pixels, pitch, y);
        uint8_t* ly = out.y + size_t{y} * out.luma_width;
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* p = src + 4 * size_t{x};
            ly[x] = LumaOf(p[2], p[1], p[0]);
        }
        if (out.alpha) {
            uint8_t* la = out.alpha + size_t{y} * out.luma_width;
            for (uint32_t x = 0; x < width; ++x) la[x] = src[4 * size_t{x} + 3];
        }
    }
}

void chroma_rows(const uint8_t* pixels, int32_t pitch, uint32_t width, uint32_t height,
                 const PlaneTargets& out) {
    const auto cw = static_cast<uint32_t>(OrvoChromaSize(width));
    const auto ch = static_cast<uint32_t>(OrvoChromaSize(height));
    for (uint32_t cy = 0; cy < ch; ++cy) {
        // An odd last row pairs with itself, and so does an odd last column.
        const uint8_t* r0 = row_at(pixels, pitch, 2 * cy);
        const uint8_t* r1 = 2 * cy + 1 < height ? row_at(pixels, pitch, 2 * cy + 1) : r0;
        uint8_t* dcr = out.cr + size_t{cy} * out.chroma_width;
        uint8_t* dcb = out.cb + size_t{cy} * out.chroma_width;
        for (uint32_t cx = 0; cx < cw; ++cx) {
            const size_t x0 = 8 * size_t{cx};
            const size_t x1 = 2 * cx + 1 < width ? x0 + 4 : x0;
            const int32_t bs = r0[x0] + r0[x1] + r1[x0] + r1[x1];
            const int32_t gs = r0[x0 + 1] + r0[x1 + 1] + r1[x0 + 1] + r1[x1 + 1];
            const int32_t rs = r0[x0 + 2] + r0[x1 + 2] + r1[x0 + 2] + r1[x1 + 2];
            dcr[cx] = CrOf(rs, gs, bs);
            dcb[cx] = CbOf(rs, gs, bs);
        }
    }
}

}  // namespace

void ConvertFrame(const uint8_t* pixels, int32_t pitch, uint32_t width, uint32_t height,
                  const PlaneTargets& out) {
    if (width == 0 || height == 0 || !pixels) return;
    luma_alpha_rows(pixels, pitch, width, height, out);
    pad_plane(out.y, width, height, out.luma_width, out.luma_height);
    if (out.alpha) pad_plane(out.alpha, width, height, out.luma_width, out.luma_height);
    if (out.cr && out.cb) {
        chroma_rows(pixels, pitch, width, height, out);
        const auto cw = static_cast<uint32_t>(OrvoChromaSize(width));
        const auto ch = static_cast<uint32_t>(OrvoChromaSize(height));
        pad_plane(out.cr, cw, ch, out.chroma_width, out.chroma_height);
        pad_plane(out.cb, cw, ch, out.chroma_width, out.chroma_height);
    }
}

}  // namespace fw
