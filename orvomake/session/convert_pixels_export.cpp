// OrvoMakeConvertPixels: the session's pixel conversion offered on its own, so
// programs that need the planes the encoder would see get exactly them.
#include <cstdint>
#include <cstdlib>

#include "orvomake.h"
#include "orvomake/session/pixel_convert.h"

namespace {

// The source rows need 4 bytes per pixel. The pitch may be negative, and widening to long long
// keeps llabs defined for INT32_MIN.
bool pitch_covers(int32_t pitch, uint32_t width) {
    return static_cast<uint64_t>(std::llabs(static_cast<long long>(pitch))) >= uint64_t{width} * 4;
}

}  // namespace

FW_API int32_t OrvoMakeConvertPixels(const void* pixels, int32_t pitch, uint32_t width, uint32_t height,
                                     uint8_t* y, uint32_t y_pitch, uint8_t* cb, uint8_t* cr,
                                     uint32_t chroma_pitch) FW_NOEXCEPT {
    // Cb and Cr must be given together; both null asks for luma only.
    const bool chroma = cb != nullptr;
    if (!pixels || !y || width == 0 || height == 0 || chroma != (cr != nullptr)) return 0;
    if (!pitch_covers(pitch, width) || y_pitch < width) return 0;
    // Chroma rounds up: width 641 gives 321.
    const uint32_t chroma_width = (width + 1) / 2;
    if (chroma && chroma_pitch < chroma_width) return 0;
    fw::PlaneTargets out;
    out.y = y;
    out.cb = cb;
    out.cr = cr;
    // The plane widths handed on are the caller's pitches, not the picture size.
    out.luma_width = y_pitch;
    out.luma_height = height;
    out.chroma_width = chroma_pitch;
    out.chroma_height = (height + 1) / 2;
    fw::ConvertFrame(static_cast<const uint8_t*>(pixels), pitch, width, height, out);
    // 1 on conversion; every rejected argument above returns 0 before anything is written.
    return 1;
}
