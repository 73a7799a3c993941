// Running the filter chain: each step reads the current picture and leaves the
// next one in a work buffer of the scaled size.
#include "filter_chain.h"

#include <algorithm>
#include <cstring>

namespace fw::input::filters {

namespace {

// Smoothing amounts and scale changes share this unit: 25600 is 100 % and 12800 is 50 %.
constexpr uint32_t kWhole = 25600;  // 100 % in 1/256 percent
constexpr uint32_t kBlendedOnly = 8;

// Relative size change against `from`, in 1/256 percent: 640 to 720 gives 80 x 25600 / 640 = 3200,
// that is 12.5 %.
uint32_t change(uint32_t to, uint32_t from) { return (to > from ? to - from : from - to) * kWhole / from; }

// One row of any depth to 32-bit pixels.
void row_to_32(const uint8_t* in, uint32_t depth, const uint8_t* palette, uint32_t* out, uint32_t n) {
    // The 8, 16 and 24-bit cases leave a zero top byte; any other depth copies four bytes per
    // pixel unchanged.
    switch (depth) {
        case 8:
            for (uint32_t x = 0; x < n; ++x) {
                const uint8_t* c = palette + size_t{in[x]} * 3;
                out[x] = (uint32_t{c[0]} << 16) | (uint32_t{c[1]} << 8) | c[2];
            }
            break;
        case 16:
            for (size_t x = 0; x < n; ++x) {
                const uint32_t v = in[x * 2] | (in[x * 2 + 1] << 8);
                // Each 5-bit field moves to the top of its byte with zero low bits, so 0x7FFF
                // becomes 0xF8F8F8.
                out[x] = ((v & 0x7C00) << 9) | ((v & 0x03E0) << 6) | ((v & 0x001F) << 3);
            }
            break;
        case 24:
            for (size_t x = 0; x < n; ++x)
                out[x] = in[x * 3] | (in[x * 3 + 1] << 8) | (uint32_t{in[x * 3 + 2]} << 16);
            break;
        default:
            std::memcpy(out, in, size_t{n} * 4);
            break;
    }
}

}  // namespace

uint32_t effective_smooth(const ChainSettings& s) {
    uint32_t sx = std::min<uint32_t>(s.smooth & 0xFFFF, kWhole),
             sy = std::min<uint32_t>(s.smooth >> 16, kWhole);
    // An axis whose scale change is at least its smoothing amount loses the smoothing: 640 to 720
    // (3200) drops 2560 but keeps 5120.
    if (change(s.scaled_width, s.source_width) >= sx) sx = 0;
    // Exactly 8 is blend with line choice 0, which deinterlace_active treats as off; it raises
    // vertical smoothing to at least 50 %, which the next line may still drop.
    if (s.deinterlace == kBlendedOnly && sy < kWhole / 2) sy = kWhole / 2;
    if (change(s.scaled_height, s.source_height) >= sy) sy = 0;
    return sx | (sy << 16);
}

// The frame as packed 32-bit pixels in a buffer of the chain's own.
uint32_t* FilterChain::take(const ChainFrame& f, uint32_t w, uint32_t h) {
    // Rows are read through the frame's own pitch, so bottom-up storage comes out as top-down rows
    // of `w` pixels.
    source32_.resize(size_t{w} * h);
    for (uint32_t y = 0; y < h; ++y)
        row_to_32(f.pixels + static_cast<ptrdiff_t>(y) * f.pitch, f.depth, f.palette,
                  &source32_[size_t{y} * w], w);
    return source32_.data();
}

uint32_t* FilterChain::other_buffer() {
    // Picks the work buffer not holding the current picture, so a step reads one and writes the
    // other; resizing only that one keeps `current_` valid.
    std::vector<uint32_t>& b = current_ == work_[0].data() ? work_[1] : work_[0];
    b.resize(size_t{current_w_} * current_h_);
    return b.data();
}

void FilterChain::resample(const ChainFrame& f, const ChainSettings& s, const FilterKernels& k) {
    const uint32_t sw = s.source_width, sh = s.source_height, dw = s.scaled_width, dh = s.scaled_height;
    const uint32_t smooth = effective_smooth(s);
    const uint32_t sx = smooth & 0xFFFF, sy = smooth >> 16;
    uint32_t tw = dw, th = dh;
    if (smooth) {
        // The first pass shrinks by the smoothing amount and the second scales back to the scaled
        // size: 720 wide with 5120 (20 %) becomes 576 first, and an axis without smoothing keeps
        // its scaled size.
        tw = std::max<uint32_t>(1, static_cast<uint32_t>(uint64_t{dw} * (kWhole - sx) / kWhole));
        th = std::max<uint32_t>(1, static_cast<uint32_t>(uint64_t{dh} * (kWhole - sy) / kWhole));
    }
    const uint8_t* in = f.pixels;
    ptrdiff_t pitch = f.pitch;
    // Other depths are converted first, so both passes read packed 32-bit top-down rows.
    if (f.depth != 32) {
        in = reinterpret_cast<const uint8_t*>(take(f, sw, sh));
        pitch = ptrdiff_t{sw} * 4;
    }
    // Skipped when the intermediate size equals the source; the second pass then reads the frame
    // or its 32-bit copy directly.
    if (tw != sw || th != sh) {
        first_.prepare(tw, th, sw, sh, s.quality);
        work_[0].resize(size_t{tw} * th);
        first_.run(in, pitch, work_[0].data(), k);
        current_ = work_[0].data(), current_w_ = tw, current_h_ = th;
        in = reinterpret_cast<const uint8_t*>(current_);
        pitch = ptrdiff_t{tw} * 4;
    }
    if (tw != dw || th != dh) {
        second_.prepare(dw, dh, tw, th, s.quality);
        work_[1].resize(size_t{dw} * dh);
        second_.run(in, pitch, work_[1].data(), k);
        current_ = work_[1].data(), current_w_ = dw, current_h_ = dh;
    }
    // Null here only when neither pass ran, which needs run() to clear it first; the copy keeps
    // in-place steps such as gamma and tone off the caller's pixels.
    if (!current_) {
        // Nothing to resample: the chain works on a copy of its own.
        work_[0].resize(size_t{sw} * sh);
        if (f.depth == 32) {
            for (uint32_t y = 0; y < sh; ++y)
                std::memcpy(&work_[0][size_t{y} * sw], f.pixels + static_cast<ptrdiff_t>(y) * f.pitch,
                            size_t{sw} * 4);
        } else {
            for (uint32_t y = 0; y < sh; ++y)
                row_to_32(f.pixels + static_cast<ptrdiff_t>(y) * f.pitch, f.depth, f.palette,
                          &work_[0][size_t{y} * sw], sw);
        }
        current_ = work_[0].data(), current_w_ = sw, current_h_ = sh;
    }
}

ChainResult FilterChain::run(const ChainFrame& f, const ChainSettings& s, const FilterKernels& k) {
    ChainResult r;
    const bool scaled = s.scaled_width != s.source_width || s.scaled_height != s.source_height;
    const bool deint = deinterlace_active(s.deinterlace, s.scaled_height);
    const bool gamma = gamma_active(s.gamma);
    const bool tone = s.black_clamp || s.contrast || s.brightness != 100;
    // With no step to apply, the result has ran = false and no pixels.
    if (!scaled && !effective_smooth(s) && !deint && !gamma && !tone && !s.denoise && !s.halftone) return r;
    r.ran = true;
    current_ = nullptr;
    resample(f, s, k);
    const PictureView whole{current_, current_w_, current_h_};
    const size_t count = size_t{current_w_} * current_h_;
    if (deint) {
        const PictureView out{other_buffer(), current_w_, current_h_};
        deinterlace(whole, out, s.deinterlace, k);
        current_ = out.pixels;
    }
    if (gamma) {
        // The table is kept across frames and rebuilt only when the exponent differs from the one
        // last built.
        if (!gamma_ready_ || gamma_exponent_ != s.gamma) gamma_ = gamma_table(s.gamma);
        gamma_exponent_ = s.gamma, gamma_ready_ = true;
        apply_gamma(current_, count, gamma_);
    }
    if (tone) k.tone(current_, count, ToneJob{s.black_clamp, s.contrast, s.brightness});
    if (s.denoise) {
        const PictureView out{other_buffer(), current_w_, current_h_};
        denoise(PictureView{current_, current_w_, current_h_}, out, k);
        current_ = out.pixels;
    }
    // A window with zero width or height leaves `corner` at the top-left pixel and skips the
    // halftone.
    const bool window = s.copy_width && s.copy_height;
    const uint8_t* corner =
        reinterpret_cast<const uint8_t*>(current_ + (window ? size_t{current_w_} * s.crop_y + s.crop_x : 0));
    if (s.halftone) {
        // Three bytes per window pixel plus one, so the buffer holds at least one byte even for an
        // empty window.
        halftone_.resize(size_t{s.copy_width} * s.copy_height * 3 + 1);
        if (window)
            halftone(corner, ptrdiff_t{current_w_} * 4, s.copy_width, s.copy_height, halftone_.data());
        r.pixels = halftone_.data();
        r.pitch = ptrdiff_t{s.copy_width} * 3;
        r.depth = 24;
        return r;
    }
    // The result points into the work buffer at the window corner, with the whole picture's pitch.
    r.pixels = corner;
    r.pitch = ptrdiff_t{current_w_} * 4;
    r.depth = 32;
    return r;
}

}  // namespace fw::input::filters
