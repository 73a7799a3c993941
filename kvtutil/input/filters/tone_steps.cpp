// Gamma correction through a table, and the 3 x 3 de-noise.
#include <cmath>
#include <cstring>

#include "picture_steps.h"

namespace fw::input::filters {

// Exponents within 0.0001 of 1 count as identity.
bool gamma_active(float exponent) { return std::fabs(exponent - 1.0f) > 0.0001f; }

GammaTable gamma_table(float exponent) {
    GammaTable t{};
    const float k = 1.0f / 255.0f;
    for (uint32_t c = 0; c < 256; ++c) {
        const double v = 255.0 * std::pow(double(float(c) * k), double(exponent));
        // Values below 1 go to 0, and lround rounds halves away from zero. With exponent 2, c =
        // 128 gives 255 * 0.50196^2 = 64.25, so 64, and c = 1 gives 1/255, so 0.
        t[c] = v >= 255.0 ? 255 : v < 1.0 ? 0 : static_cast<uint8_t>(std::lround(v));
    }
    return t;
}

void apply_gamma(uint32_t* pixels, size_t count, const GammaTable& t) {
    for (size_t i = 0; i < count; ++i) {
        const uint32_t p = pixels[i];
        // Alpha passes through unchanged. Red, green and blue each go through the same table.
        pixels[i] = (p & 0xFF000000u) | (uint32_t{t[(p >> 16) & 0xFF]} << 16) |
                    (uint32_t{t[(p >> 8) & 0xFF]} << 8) | t[p & 0xFF];
    }
}

void denoise(const PictureView& in, const PictureView& out, const FilterKernels& k) {
    const uint32_t w = in.width, h = in.height;
    for (uint32_t y = 0; y < h; ++y) {
        // Every row is copied first. The first and last rows, and pictures narrower than 3 pixels,
        // stay as copies, while denoise_row overwrites the inner rows.
        std::memcpy(out.row(y), in.row(y), size_t{w} * 4);
        if (y == 0 || y + 1 >= h || w < 3) continue;
        k.denoise_row(
            reinterpret_cast<const uint8_t*>(in.row(y - 1)), reinterpret_cast<const uint8_t*>(in.row(y)),
            reinterpret_cast<const uint8_t*>(in.row(y + 1)), reinterpret_cast<uint8_t*>(out.row(y)), w);
    }
}

}  // namespace fw::input::filters
