// OrvoReaderBlit: the newest decoded picture to a caller's 32-bit pixel buffer.
#include "kvtutil/reader/reader_record.h"

using namespace fw;

namespace {

constexpr uint32_t kAlphaAsPicture = 0x800;
constexpr uint32_t kFromReader = ORVO_READER_SCALING_MASK | ORVO_READER_GRAYSCALE | ORVO_READER_OLD_COLOURS;

}  // namespace

FW_API uint32_t OrvoReaderBlit(OrvoReader* reader, void* dest, int32_t pitch, uint32_t dest_height, int32_t x,
                               int32_t y, uint32_t flags) FW_NOEXCEPT {
    if (!reader || !dest) return 0;
    OrvoReaderRecord& r = *record_of(reader);
    // The whole display rectangle, in plane units.
    const uint32_t dw = r.pub.width, dh = r.pub.height;
    const auto src_w = static_cast<uint32_t>(uint64_t{dw} * r.header_width / dw);
    const auto src_h = static_cast<uint32_t>(uint64_t{dh} * r.header_height / dh);
    if (!src_w || !src_h) return 0;

    const uint8_t* alpha = r.alpha[r.plane_set];
    // The reader's scaling, grayscale and old-colour bits chosen at open are merged into every
    // blit, whatever the caller passes.
    uint32_t copy_flags = flags | (r.pub.flags & kFromReader);
    // With no alpha plane the kAlphaAsPicture request is dropped, so the copy never reads a
    // missing alpha plane.
    if (!alpha) copy_flags &= ~kAlphaAsPicture;
    // The low four bits select the surface type.
    const uint32_t type = copy_flags & 15;
    YUV_init(type);

    auto* out = static_cast<uint8_t*>(dest);
    // A negative pitch writes bottom-up. For example, with height 480, y 10 and pitch -2560, out
    // moves 469 * 2560 bytes to row 469. y then becomes 0 so the copy starts there and walks
    // upward.
    if (pitch < 0) {
        out += (int64_t{dest_height} - y - 1) * -int64_t{pitch};
        y = 0;
    }
    // The read-ahead ring is topped up once per blit, unless the movie is preloaded.
    reader_top_up(r);
    const uint8_t* planes = r.planes[r.plane_set];
    // A 32A request on a movie without alpha falls back to the plain 32-bit copy. Any other type
    // copies nothing.
    if (type == YUV_SURFACE_32 || (type == YUV_SURFACE_32A && !alpha)) {
        YUV_blit_32bpp(out, x, y, pitch, planes, 0, 0, src_w, src_h, r.luma_width, r.luma_height, nullptr,
                       copy_flags);
    } else if (type == YUV_SURFACE_32A) {
        YUV_blit_32abpp(out, x, y, pitch, planes, 0, 0, src_w, src_h, r.luma_width, r.luma_height, alpha,
                        copy_flags);
    }
    // Every path returns 0, including the early ones.
    return 0;
}
