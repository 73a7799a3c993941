// Writes the demo clip as YUV4MPEG2 (4:2:0, 320 x 240, 64 frames at 24 per
// second): a panning textured background with a moving disc and a sliding bar,
// a still flat band, and a scene cut two thirds of the way to a second scene of
// gradients and fine moving stripes.
//
// The scenes are drawn in red, green and blue and turned into Y, Cb and Cr with
// the encoder session's own formulas, so every colour of the clip is one that
// RGB can show: a compressor reading it back to pixels loses nothing before the
// codec, and PSNR figures measured against this clip are the codec's alone.
// Everything is computed from integers and a fixed-seed generator, so every
// build produces the same bytes.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "orvomake/session/pixel_convert.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kFrames = 64;
constexpr int kCut = kFrames * 2 / 3;

struct Rgb {
    int r, g, b;
};

int clamp8(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

Rgb first_scene(int x, int y, int t, const std::vector<int>& tex) {
    const int cx = 40 + 4 * t;
    const int cy = kHeight / 2 + static_cast<int>(std::lround(50 * std::sin(t / 8.0)));
    if (y < 24) return {90, 110, 150};  // still band
    const int dx = x - cx, dy = y - cy;
    if (dx * dx + dy * dy < 30 * 30) return {clamp8(220 - std::abs(dy)), 70, 60};  // the disc
    if (y >= 170 && y < 188 && (x + 4 * t) % 96 < 48) return {20, 20, 30};         // sliding bar
    const int u = (x + 2 * t) % kWidth;                                            // panning background
    const int n = tex[(y % 32) * 32 + u % 32];
    return {clamp8(60 + u / 4 + n), clamp8(80 + y / 3 + n), clamp8(120 - u / 8 + n)};
}

Rgb second_scene(int x, int y, int t) {
    if (x > kWidth / 2) {
        const int v = ((x + t) / 2) % 2 ? 200 : 40;  // fine stripes moving right
        return {v, v, v};
    }
    return {clamp8(30 + x), clamp8(40 + y / 2), clamp8(200 - y / 2)};
}

// Y per pixel, Cb and Cr per 2 x 2 block, as the encoder session computes them.
void to_planes(const std::vector<Rgb>& px, std::vector<uint8_t>& y, std::vector<uint8_t>& cb,
               std::vector<uint8_t>& cr) {
    for (int i = 0; i < kWidth * kHeight; ++i) y[i] = fw::LumaOf(px[i].r, px[i].g, px[i].b);
    const int cw = kWidth / 2;
    for (int j = 0; j < kHeight / 2; ++j) {
        for (int i = 0; i < cw; ++i) {
            int rs = 0, gs = 0, bs = 0;
            for (int k = 0; k < 4; ++k) {
                const Rgb& p = px[(2 * j + k / 2) * kWidth + 2 * i + k % 2];
                rs += p.r;
                gs += p.g;
                bs += p.b;
            }
            cb[j * cw + i] = fw::CbOf(rs, gs, bs);
            cr[j * cw + i] = fw::CrOf(rs, gs, bs);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s output.y4m\n", argv[0]);
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    std::mt19937 rng(7);
    std::vector<int> tex(32 * 32);
    for (int& v : tex) v = static_cast<int>(rng() % 25) - 12;
    std::vector<Rgb> px(kWidth * kHeight);
    std::vector<uint8_t> y(kWidth * kHeight), cb(kWidth * kHeight / 4), cr(kWidth * kHeight / 4);
    std::fprintf(out, "YUV4MPEG2 W%d H%d F24:1 Ip A1:1 C420jpeg\n", kWidth, kHeight);
    for (int t = 0; t < kFrames; ++t) {
        for (int j = 0; j < kHeight; ++j)
            for (int i = 0; i < kWidth; ++i)
                px[j * kWidth + i] = t < kCut ? first_scene(i, j, t, tex) : second_scene(i, j, t);
        to_planes(px, y, cb, cr);
        std::fputs("FRAME\n", out);
        std::fwrite(y.data(), 1, y.size(), out);
        std::fwrite(cb.data(), 1, cb.size(), out);
        std::fwrite(cr.data(), 1, cr.size(), out);
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
