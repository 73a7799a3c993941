// Y4M frames to 32-bit pixels, inverting the encoder session's colour formulas.
#include "y4m_pixels.h"

#include <algorithm>
#include <cmath>

namespace fw::tools::y4m {

namespace {

// The session's forward formulas, per pixel and in units of 1/1024: rows give
// Y - 16, Cr - 128 and Cb - 128 from red, green and blue.
constexpr double kForward[3][3] = {{263, 516, 100}, {450, -377, -73}, {-152, -298, 450}};

struct Inverse {
    double m[3][3];  // red, green, blue from (Y - 16, Cr - 128, Cb - 128)
};

Inverse invert_forward() {
    const auto& a = kForward;
    Inverse inv{};
    const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                       a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                       a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            // Cofactor of a[c][r], transposed, over the determinant; the forward
            // matrix is in 1/1024 units, so the inverse is scaled by 1024.
            const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            inv.m[r][c] = 1024.0 * (a[r1][c1] * a[r2][c2] - a[r1][c2] * a[r2][c1]) / det;
        }
    }
    return inv;
}

// The whole-number sample the session should store for a Y4M sample.
int luma_target(int v, bool full) { return full ? static_cast<int>(std::lround(v * 219.0 / 255.0)) : v - 16; }
int chroma_target(int v, bool full) {
    return full ? static_cast<int>(std::lround((v - 128) * 224.0 / 255.0)) : v - 128;
}

// Middle of the bin that the session's truncating division maps to `t`: luma
// floors, chroma truncates toward zero.
double luma_aim(int t) { return t + 0.5; }
double chroma_aim(int t) { return t > 0 ? t + 0.5 : t < 0 ? t - 0.5 : 0.0; }

int32_t fixed(double v) { return static_cast<int32_t>(std::lround(v * 65536.0)); }

inline uint8_t clip(int32_t v) { return static_cast<uint8_t>(std::clamp(v >> 16, 0, 255)); }

}  // namespace

PixelConverter::PixelConverter(const Header& header) : header_(header) {
    static const Inverse inv = invert_forward();
    const bool full = header.full_range;
    for (int v = 0; v < 256; ++v) {
        const double y = luma_aim(luma_target(v, full));
        const double c = chroma_aim(chroma_target(v, full));
        luma_[v] = fixed(inv.m[0][0] * y);  // the luma column is the same for all three
        cr_r_[v] = fixed(inv.m[0][1] * c);
        cr_g_[v] = fixed(inv.m[1][1] * c);
        cr_b_[v] = fixed(inv.m[2][1] * c);
        cb_r_[v] = fixed(inv.m[0][2] * c);
        cb_g_[v] = fixed(inv.m[1][2] * c);
        cb_b_[v] = fixed(inv.m[2][2] * c);
    }
}

PixelConverter::ChromaTerms PixelConverter::chroma_terms(uint8_t cb, uint8_t cr) const {
    constexpr int32_t half = 1 << 15;
    return {cr_r_[cr] + cb_r_[cb] + half, cr_g_[cr] + cb_g_[cb] + half, cr_b_[cr] + cb_b_[cb] + half};
}

// One picture row; chroma sample x >> chroma_step_shift serves pixel x.
void PixelConverter::convert_row(const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                                 uint32_t chroma_step_shift, uint32_t* out) const {
    const uint32_t width = header_.width;
    const uint32_t step = 1u << chroma_step_shift;
    for (uint32_t x0 = 0; x0 < width; x0 += step) {
        const ChromaTerms t = cb ? chroma_terms(cb[x0 >> chroma_step_shift], cr[x0 >> chroma_step_shift])
                                 : ChromaTerms{1 << 15, 1 << 15, 1 << 15};
        const uint32_t x1 = std::min(x0 + step, width);
        for (uint32_t x = x0; x < x1; ++x) {
            const int32_t l = luma_[y[x]];
            out[x] =
                0xFF000000u | uint32_t{clip(l + t.r)} << 16 | uint32_t{clip(l + t.g)} << 8 | clip(l + t.b);
        }
    }
}

void PixelConverter::convert(std::span<const uint8_t> frame, uint32_t* out, size_t pitch) const {
    const Header& h = header_;
    if (frame.size() != h.frame_bytes()) return;
    const uint8_t* y = frame.data();
    const uint8_t* cb = h.chroma == Chroma::mono ? nullptr : y + h.luma_bytes();
    const uint8_t* cr = cb ? cb + h.chroma_bytes() : nullptr;
    const uint32_t shift = h.chroma == Chroma::c420 ? 1 : 0;
    const size_t cw = h.chroma_width();
    for (uint32_t row = 0; row < h.height; ++row) {
        const size_t crow = size_t{row >> shift} * cw;
        convert_row(y + size_t{row} * h.width, cb ? cb + crow : nullptr, cr ? cr + crow : nullptr, shift,
                    out + row * pitch);
    }
}

}  // namespace fw::tools::y4m
