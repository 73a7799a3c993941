// The scaled size: pixels, the source size, multiples and thousandths of it,
// or derived from the other side keeping the aspect ratio.
#include <algorithm>

#include "geometry.h"

namespace fw::input {

namespace {
constexpr int32_t kKeepAspect = -1;
}

uint32_t resolve_scale(int32_t requested, uint32_t source) {
    if (requested > 0) return static_cast<uint32_t>(requested);
    if (requested == 0 || requested == kKeepAspect) return 0;
    const uint32_t magnitude = static_cast<uint32_t>(-static_cast<int64_t>(requested));
    // Sizes past 32 bits stay too large (the open refuses them) instead of wrapping.
    const uint64_t size = requested < -1000 ? uint64_t{magnitude - 1000} * source / 1000  // thousandths
                                            : uint64_t{magnitude} * source;               // a multiple
    return static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX));
}

void apply_scaling(FrameSource& fs, int32_t width_arg, int32_t height_arg, uint32_t flags) {
    const uint32_t sw = fs.source_width, sh = fs.source_height;
    uint32_t w = resolve_scale(width_arg, sw), h = resolve_scale(height_arg, sh);
    if (width_arg == kKeepAspect && height_arg == kKeepAspect) {
        w = sw, h = sh;
    } else {
        if (width_arg == kKeepAspect && sh) w = static_cast<uint32_t>(uint64_t{h} * sw / sh);
        if (height_arg == kKeepAspect && sw) h = static_cast<uint32_t>(uint64_t{w} * sh / sw);
    }
    if (w == 0) w = sw;
    if (h == 0) h = sh;
    if (flags & GFILE_HALVE_WIDTH) w >>= 1;
    if (flags & GFILE_HALVE_HEIGHT) h >>= 1;
    fs.scaled_width = w ? w : 1;
    fs.scaled_height = h ? h : 1;
}

}  // namespace fw::input
