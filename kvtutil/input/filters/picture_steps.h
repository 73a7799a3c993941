// The single steps of the picture filter chain on 32-bit pictures (top row
// first, rows packed), for the chain and for tests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "filter_kernels.h"

namespace fw::input::filters {

struct PictureView {
    uint32_t* pixels = nullptr;
    uint32_t width = 0, height = 0;
    uint32_t* row(uint32_t y) const { return pixels + size_t{y} * width; }
};

// De-interlace mode: line choice in bits 0..2 (2: odd lines, else even),
// bit 3 blends each kept line with its other-field line. Needs a line choice
// and a height of at least 2; `out` has the size of `in`.
bool deinterlace_active(uint32_t mode, uint32_t height);
void deinterlace(const PictureView& in, const PictureView& out, uint32_t mode, const FilterKernels& k);

// The gamma table: each channel value to round(255 x (c / 255)^exponent).
using GammaTable = std::array<uint8_t, 256>;
bool gamma_active(float exponent);
GammaTable gamma_table(float exponent);
void apply_gamma(uint32_t* pixels, size_t count, const GammaTable& table);

// 3 x 3 capped median per byte; the border rows and columns are copied.
void denoise(const PictureView& in, const PictureView& out, const FilterKernels& k);

// Ordered-dither halftone of a 32-bit window into 24-bit pixels (blue, green,
// red; 3 x width bytes per row).
void halftone(const uint8_t* pixels, ptrdiff_t pitch, uint32_t width, uint32_t height, uint8_t* out);

}  // namespace fw::input::filters
