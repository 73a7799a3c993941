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

// Extends rows first..last-1 of a plane from `width` real samples to `stride`.
void pad_columns(uint8_t* plane, uint32_t width, uint32_t stride, uint32_t first, uint32_t last) {
    if (width == 0 || stride <= width) return;
    for (uint32_t y = first; y < last; ++y) {
        uint8_t* row = plane + size_t{y} * stride;
        std::memset(row + width, row[width - 1], stride - width);
    }
}

// Copies the last real row (already padded) down to `height`.
void pad_rows(uint8_t* plane, uint32_t rows, uint32_t stride, uint32_t height) {
    if (rows == 0) return;
    const uint8_t* last = plane + size_t{rows - 1} * stride;
    for (uint32_t y = rows; y < height; ++y) std::memcpy(plane + size_t{y} * stride, last, stride);
}

// Picture rows first..last-1.
void luma_alpha_rows(const uint8_t* pixels, int32_t pitch, uint32_t width, uint32_t first, uint32_t last,
                     const PlaneTargets& out) {
    for (uint32_t y = first; y < last; ++y) {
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
    pad_columns(out.y, width, out.luma_width, first, last);
    if (out.alpha) pad_columns(out.alpha, width, out.luma_width, first, last);
}

// Chroma rows first..last-1.
void chroma_rows(const uint8_t* pixels, int32_t pitch, uint32_t width, uint32_t height, uint32_t first,
                 uint32_t last, const PlaneTargets& out) {
    const auto cw = static_cast<uint32_t>(OrvoChromaSize(width));
    for (uint32_t cy = first; cy < last; ++cy) {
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
    pad_columns(out.cr, cw, out.chroma_width, first, last);
    pad_columns(out.cb, cw, out.chroma_width, first, last);
}

// Bands of rows: enough for the pool's threads to share evenly, few enough
// that each is worth handing over.
constexpr uint32_t kBands = 16;

struct Conversion {
    const uint8_t* pixels;
    int32_t pitch;
    uint32_t width, height;
    const PlaneTargets* out;
};

// Band b: its share of the picture rows and of the chroma rows.
void convert_band(void* context, uint32_t b) {
    const auto& c = *static_cast<const Conversion*>(context);
    luma_alpha_rows(c.pixels, c.pitch, c.width, c.height * b / kBands, c.height * (b + 1) / kBands, *c.out);
    if (c.out->cr && c.out->cb) {
        const auto ch = static_cast<uint32_t>(OrvoChromaSize(c.height));
        chroma_rows(c.pixels, c.pitch, c.width, c.height, ch * b / kBands, ch * (b + 1) / kBands, *c.out);
    }
}

}  // namespace

void ConvertFrame(const uint8_t* pixels, int32_t pitch, uint32_t width, uint32_t height,
                  const PlaneTargets& out, WorkerPool* pool) {
    if (width == 0 || height == 0 || !pixels) return;
    // Every band writes its own rows of the planes.
    Conversion c{pixels, pitch, width, height, &out};
    if (pool)
        pool->run(kBands, convert_band, &c);
    else
        for (uint32_t b = 0; b < kBands; ++b) convert_band(&c, b);
    pad_rows(out.y, height, out.luma_width, out.luma_height);
    if (out.alpha) pad_rows(out.alpha, height, out.luma_width, out.luma_height);
    if (out.cr && out.cb) {
        const auto ch = static_cast<uint32_t>(OrvoChromaSize(height));
        pad_rows(out.cr, ch, out.chroma_width, out.chroma_height);
        pad_rows(out.cb, ch, out.chroma_width, out.chroma_height);
    }
}

}  // namespace fw
