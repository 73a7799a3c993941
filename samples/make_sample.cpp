// Writes the demo clip as YUV4MPEG2 (4:2:0): a panning textured background with a
// moving disc and a sliding bar, a still flat band, and a scene cut half way to a
// second scene of gradients and fine stripes. Everything is computed from integers
// and a fixed-seed generator, so every build produces the same bytes.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

struct Clip {
    int width = 176;
    int height = 144;
    int frames = 48;
};

uint8_t clamp8(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

void first_scene(const Clip& c, int t, const std::vector<int>& tex, std::vector<uint8_t>& y,
                 std::vector<uint8_t>& cr, std::vector<uint8_t>& cb) {
    const int cx = 30 + 5 * t / 2;
    const int cy = 72 + static_cast<int>(std::lround(30 * std::sin(t / 8.0)));
    for (int j = 0; j < c.height; ++j) {
        for (int i = 0; i < c.width; ++i) {
            const int u = (i + 2 * t) % c.width;
            int v = 60 + (2 * u) / 5 + (3 * j) / 10 + tex[(j % 32) * 32 + u % 32];
            const int dx = i - cx, dy = j - cy;
            if (dx * dx + dy * dy < 18 * 18) v = 220 - std::abs(dy) / 2;
            if (j >= 100 && j < 112 && (i + 4 * t) % 64 < 32) v = 16;
            if (j < 16) v = 128;
            y[j * c.width + i] = clamp8(v);
        }
    }
    const int cw = c.width / 2;
    for (int j = 0; j < c.height / 2; ++j) {
        for (int i = 0; i < cw; ++i) {
            const int dx = 2 * i - cx, dy = 2 * j - cy;
            const bool inside = dx * dx + dy * dy < 18 * 18;
            cr[j * cw + i] = inside ? 200 : clamp8(128 + static_cast<int>(std::lround(20 * std::sin((i + t) / 10.0))));
            cb[j * cw + i] = inside ? 70 : clamp8(128 + static_cast<int>(std::lround(20 * std::cos(j / 9.0))));
        }
    }
}

void second_scene(const Clip& c, int t, std::vector<uint8_t>& y, std::vector<uint8_t>& cr,
                  std::vector<uint8_t>& cb) {
    for (int j = 0; j < c.height; ++j)
        for (int i = 0; i < c.width; ++i) {
            int v = 30 + i + j / 2;
            if (i > c.width / 2) v = ((i + t) / 2) % 2 ? 200 : 40;  // fine stripes moving right
            y[j * c.width + i] = clamp8(v);
        }
    const int cw = c.width / 2;
    for (int j = 0; j < c.height / 2; ++j)
        for (int i = 0; i < cw; ++i) {
            cr[j * cw + i] = clamp8(90 + 2 * j);
            cb[j * cw + i] = clamp8(170 - i);
        }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s output.y4m\n", argv[0]);
        return 2;
    }
    const Clip c;
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    std::mt19937 rng(7);
    std::vector<int> tex(32 * 32);
    for (int& v : tex) v = static_cast<int>(rng() % 25) - 12;
    std::vector<uint8_t> y(c.width * c.height), cr(c.width * c.height / 4), cb(c.width * c.height / 4);
    std::fprintf(out, "YUV4MPEG2 W%d H%d F24:1 Ip A1:1 C420jpeg\n", c.width, c.height);
    for (int t = 0; t < c.frames; ++t) {
        if (t < c.frames * 2 / 3)
            first_scene(c, t, tex, y, cr, cb);
        else
            second_scene(c, t, y, cr, cb);
        std::fputs("FRAME\n", out);
        std::fwrite(y.data(), 1, y.size(), out);
        std::fwrite(cr.data(), 1, cr.size(), out);
        std::fwrite(cb.data(), 1, cb.size(), out);
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
