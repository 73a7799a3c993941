// The frame source's side of the picture filters: the settings of the chain
// from the record and the fetch's filter values, and the current frame moved
// to the crop window of the filtered picture.
#include "filters/filter_kernels.h"
#include "source_state.h"

namespace fw::input {

namespace {

constexpr uint32_t kHalftoneAuto = 0;
constexpr uint32_t kHalftoneAlways = 1;
constexpr uint32_t kHalftoneMinFrames = 10;

filters::Quality quality_of(uint32_t flags) {
    if (flags & GFILE_NEAREST) return filters::Quality::nearest;
    if (flags & GFILE_BILINEAR) return filters::Quality::bilinear;
    return filters::Quality::bicubic;
}

uint32_t deinterlace_of(uint32_t flags) {
    uint32_t mode = 0;
    if (flags & GFILE_EVEN_LINES) mode = 1;
    if (flags & GFILE_ODD_LINES) mode = 2;
    if (flags & GFILE_BLENDED) mode |= 8;
    return mode;
}

// Halftone runs for palette output of true-colour material in movies of ten
// frames or more, or whenever it is asked for.
bool halftone_wanted(const FrameSource& fs, uint32_t depth) {
    const FrameSourceState& st = *fs.state;
    if (st.halftone == kHalftoneAlways) return true;
    return st.halftone == kHalftoneAuto && !fs.true_colour && depth >= 9 &&
           fs.frame_count >= kHalftoneMinFrames;
}

}  // namespace

void filter_source_frame(FrameSource& fs) {
    FrameSourceState& st = *fs.state;
    CurrentFrame& f = st.frame;
    filters::ChainSettings s;
    s.source_width = fs.source_width, s.source_height = fs.source_height;
    s.scaled_width = fs.scaled_width, s.scaled_height = fs.scaled_height;
    s.quality = quality_of(fs.open_flags);
    s.deinterlace = deinterlace_of(fs.open_flags);
    const Filters& v = st.filters;
    s.denoise = v.denoise, s.smooth = v.smooth, s.contrast = v.contrast, s.brightness = v.brightness;
    s.gamma = v.gamma, s.black_clamp = v.black_clamp;
    s.crop_x = fs.crop_x, s.crop_y = fs.crop_y, s.copy_width = fs.copy_width, s.copy_height = fs.copy_height;
    s.halftone = halftone_wanted(fs, f.depth);
    const filters::ChainFrame in{f.pixels, f.pitch, f.depth, st.source_palette.data()};
    const filters::ChainResult r = st.chain.run(in, s, filters::filter_kernels());
    if (r.ran) {
        f.pixels = r.pixels;
        f.pitch = static_cast<int32_t>(r.pitch);
        f.depth = r.depth;
        return;
    }
    if (fs.copy_width && fs.copy_height)
        f.pixels += static_cast<ptrdiff_t>(fs.crop_y) * f.pitch + size_t{fs.crop_x} * (f.depth / 8);
}

}  // namespace fw::input
