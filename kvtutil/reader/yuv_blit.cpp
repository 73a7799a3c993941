// YUV_init, YUV_blit_32bpp and YUV_blit_32abpp: a rectangle of a plane set to
// 32-bit pixels, with the playback scaling modes (pixel and line doubling,
// interlaced lines, half-height source).
#include <algorithm>
#include <cstring>

#include "kvt_reader.h"
#include "kvtutil/reader/yuv_row.h"
#include "kvtutil/reader/yuv_tables.h"

namespace fw {
namespace {

constexpr uint32_t kGrayscale = ORVO_READER_GRAYSCALE;
constexpr uint32_t kOldColours = ORVO_READER_OLD_COLOURS;

YuvRowFn row_routine(uint32_t flags) { return (flags & YUV_NO_SIMD) ? yuv_row_ref : yuv_kernels().row; }

void blit(void* dest, int32_t x, int32_t y, int32_t pitch, const uint8_t* planes, uint32_t sx, uint32_t sy,
          uint32_t sw, uint32_t sh, uint32_t luma_pitch, uint32_t luma_height, const uint8_t* alpha,
          uint32_t flags) {
    const uint32_t type = flags & 15;
    if (!dest || !planes || (type != YUV_SURFACE_32 && type != YUV_SURFACE_32A)) return;
    const uint32_t mode = (flags >> 28) & 7;
    const uint32_t chroma_pitch = luma_pitch / 2;
    const uint8_t* c1 = planes + size_t{luma_pitch} * luma_height;
    const uint8_t* c2 = c1 + size_t{chroma_pitch} * (luma_height / 2);

    // Mode 6 reads every other row: virtual luma row k is row 2k, and its
    // chroma row is that of virtual row pair k / 2, taken from chroma row 2(k / 2).
    uint32_t rows = luma_height;
    if (mode == 6) {
        sy /= 2;
        sh /= 2;
        rows = luma_height / 2;
    }
    // Keep the rectangle inside the planes.
    sx = std::min(sx, luma_pitch);
    sy = std::min(sy, rows);
    sw = std::min(sw, luma_pitch - sx);
    sh = std::min(sh, rows - sy);
    if (!sw || !sh) return;

    YuvRowJob job{};
    job.kind = (flags & kGrayscale)    ? YuvKind::gray
               : (flags & kOldColours) ? YuvKind::old_colour
                                       : YuvKind::colour;
    job.doubled = mode == 3 || mode == 4 || mode == 5;
    job.x0 = sx;
    job.x1 = sx + sw;
    const bool line_doubled = mode == 1 || mode == 4;
    const uint32_t row_step = (mode == 0 || mode == 3 || mode == 7) ? 1 : 2;
    const size_t row_bytes = size_t{sw} * 4 * (job.doubled ? 2 : 1);
    const YuvRowFn convert = row_routine(flags);
    auto* base = static_cast<uint8_t*>(dest) + int64_t{x} * 4;

    // Rows j and j + 1 of an even j share their chroma row: they go to the
    // kernel together. A rectangle starting or ending inside a pair converts
    // that row alone.
    const auto luma_row = [&](uint32_t j) { return mode == 6 ? 2 * j : j; };
    const auto out_row = [&](uint32_t j) { return base + (int64_t{y} + int64_t{j - sy} * row_step) * pitch; };
    uint32_t j = sy;
    while (j < sy + sh) {
        const uint32_t chroma_row = mode == 6 ? 2 * (j / 2) : j / 2;
        const bool pair = (j & 1) == 0 && j + 1 < sy + sh;
        job.luma = planes + size_t{luma_row(j)} * luma_pitch;
        job.c1 = c1 + size_t{chroma_row} * chroma_pitch;
        job.c2 = c2 + size_t{chroma_row} * chroma_pitch;
        job.alpha = alpha ? alpha + size_t{luma_row(j)} * luma_pitch : nullptr;
        job.out = reinterpret_cast<uint32_t*>(out_row(j));
        job.luma2 = pair ? planes + size_t{luma_row(j + 1)} * luma_pitch : nullptr;
        job.alpha2 = pair && alpha ? alpha + size_t{luma_row(j + 1)} * luma_pitch : nullptr;
        job.out2 = pair ? reinterpret_cast<uint32_t*>(out_row(j + 1)) : nullptr;
        convert(job);
        const uint32_t rows_done = pair ? 2 : 1;
        if (line_doubled)
            for (uint32_t k = 0; k < rows_done; ++k) {
                uint8_t* out = out_row(j + k);
                std::memcpy(out + pitch, out, row_bytes);
            }
        j += rows_done;
    }
}

}  // namespace
}  // namespace fw

FW_API void YUV_init(uint32_t type) FW_NOEXCEPT {
    (void)fw::yuv_tables();
    if (type != 0xFFFFFFFFu) (void)fw::row_routine(0);
}

FW_API void YUV_blit_32bpp(void* dest, int32_t x, int32_t y, int32_t pitch, const uint8_t* planes,
                           uint32_t src_x, uint32_t src_y, uint32_t src_width, uint32_t src_height,
                           uint32_t luma_pitch, uint32_t luma_height, const uint8_t* /*alpha*/,
                           uint32_t flags) FW_NOEXCEPT {
    fw::blit(dest, x, y, pitch, planes, src_x, src_y, src_width, src_height, luma_pitch, luma_height, nullptr,
             flags);
}

FW_API void YUV_blit_32abpp(void* dest, int32_t x, int32_t y, int32_t pitch, const uint8_t* planes,
                            uint32_t src_x, uint32_t src_y, uint32_t src_width, uint32_t src_height,
                            uint32_t luma_pitch, uint32_t luma_height, const uint8_t* alpha,
                            uint32_t flags) FW_NOEXCEPT {
    fw::blit(dest, x, y, pitch, planes, src_x, src_y, src_width, src_height, luma_pitch, luma_height, alpha,
             flags);
}
