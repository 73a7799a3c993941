// The picture filter chain a frame source runs on every source frame it
// reads: resampling to the scaled size (with smoothing), de-interlace, gamma,
// black clamp, contrast, brightness, de-noise and halftone, in that order.
#pragma once

#include <cstdint>
#include <vector>

#include "picture_steps.h"
#include "resampler.h"

namespace fw::input::filters {

// The frame the chain works on: the whole picture (not the crop window).
struct ChainFrame {
    const uint8_t* pixels = nullptr;   // top-left pixel
    ptrdiff_t pitch = 0;               // bytes from a row to the one below (negative: bottom-up storage)
    uint32_t depth = 0;                // 8 (through `palette`), 16 (5-5-5), 24 or 32
    const uint8_t* palette = nullptr;  // R, G, B
};

struct ChainSettings {
    uint32_t source_width = 0, source_height = 0;
    uint32_t scaled_width = 0, scaled_height = 0;
    Quality quality = Quality::bicubic;
    uint32_t deinterlace = 0;  // line choice in bits 0..2, 8 = blended
    // Filter values of the fetch.
    uint32_t denoise = 0, smooth = 0, contrast = 0, brightness = 100;
    float gamma = 1.0f;
    uint32_t black_clamp = 0;
    // Halftone over the crop window (x, y, width, height in the scaled picture).
    bool halftone = false;
    uint32_t crop_x = 0, crop_y = 0, copy_width = 0, copy_height = 0;
};

// Where the chain left the frame.
struct ChainResult {
    bool ran = false;                 // false: no step applies, the frame is as read
    const uint8_t* pixels = nullptr;  // first pixel of the crop window
    ptrdiff_t pitch = 0;
    uint32_t depth = 32;  // 32, or 24 after halftone
};

class FilterChain {
public:
    ChainResult run(const ChainFrame& frame, const ChainSettings& s, const FilterKernels& k);

private:
    uint32_t* take(const ChainFrame& frame, uint32_t width, uint32_t height);
    void resample(const ChainFrame& frame, const ChainSettings& s, const FilterKernels& k);
    uint32_t* other_buffer();

    std::vector<uint32_t> source32_, work_[2], scratch_;
    std::vector<uint8_t> halftone_;
    uint32_t* current_ = nullptr;
    uint32_t current_w_ = 0, current_h_ = 0;
    Resampler first_, second_;
    GammaTable gamma_{};
    float gamma_exponent_ = 1.0f;
    bool gamma_ready_ = false;
};

// The smoothing amounts left after the rules: horizontal in the low 16 bits,
// vertical in the high 16 bits, each in 1/256 percent.
uint32_t effective_smooth(const ChainSettings& s);

}  // namespace fw::input::filters
