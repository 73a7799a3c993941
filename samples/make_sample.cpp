// Writes the demo clip as YUV4MPEG2 (4:2:0, by default 320 x 240, 64 frames
// at 24 per second; a size and a frame count may be given for benchmark
// clips, the scenes scaling with the picture): a panning textured background with a moving disc and a sliding bar,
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

int kWidth = 320;
int kHeight = 240;
int kFrames = 64;

// Lengths of the 320 x 240 design scaled to the picture.
int sx(int v) { return v * kWidth / 320; }
int sy(int v) { return v * kHeight / 240; }

struct Rgb {
    int r, g, b;
};

int clamp8(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

Rgb first_scene(int x, int y, int t, const std::vector<int>& tex) {
    const int cx = sx(40 + 4 * t);
    const int cy = kHeight / 2 + static_cast<int>(std::lround(sy(50) * std::sin(t / 8.0)));
    if (y < sy(24)) return {90, 110, 150};  // still band
    const int dx = x - cx, dy = y - cy, r = sx(30);
    if (dx * dx + dy * dy < r * r) return {clamp8(220 - std::abs(dy) * 30 / r), 70, 60};  // the disc
    if (y >= sy(170) && y < sy(188) && (x + sx(4 * t)) % sx(96) < sx(48)) return {20, 20, 30};  // sliding bar
    const int u = (x + sx(2 * t)) % kWidth;                                                   // panning background
    const int n = tex[(y % 32) * 32 + u % 32];
    return {clamp8(60 + u * 80 / kWidth + n), clamp8(80 + y * 80 / kHeight + n), clamp8(120 - u * 40 / kWidth + n)};
}

Rgb second_scene(int x, int y, int t) {
    if (x > kWidth / 2) {
        const int v = ((x + t) / 2) % 2 ? 200 : 40;  // fine stripes moving right
        return {v, v, v};
    }
    return {clamp8(30 + x * 320 / kWidth), clamp8(40 + y * 120 / kHeight), clamp8(200 - y * 120 / kHeight)};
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
    if (argc < 2 || argc > 4 ||
        (argc >= 3 && (std::sscanf(argv[2], "%dx%d", &kWidth, &kHeight) != 2 || kWidth < 16 || kHeight < 16 ||
                       kWidth > 4096 || kHeight > 4096 || kWidth % 2 || kHeight % 2)) ||
        (argc == 4 && (std::sscanf(argv[3], "%d", &kFrames) != 1 || kFrames < 1 || kFrames > 10000))) {
        std::fprintf(stderr, "usage: %s output.y4m [WIDTHxHEIGHT (even, 16..4096) [FRAMES]]\n", argv[0]);
        return 2;
    }
    const int cut = kFrames * 2 / 3;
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
                px[j * kWidth + i] = t < cut ? first_scene(i, j, t, tex) : second_scene(i, j, t);
        to_planes(px, y, cb, cr);
        std::fputs("FRAME\n", out);
        std::fwrite(y.data(), 1, y.size(), out);
        std::fwrite(cb.data(), 1, cb.size(), out);
        std::fwrite(cr.data(), 1, cr.size(), out);
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
