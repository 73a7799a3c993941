// Palettes of a movie: one best palette per scene, where a scene ends when
// the best palette of the scene's first frame maps a new frame much worse
// than a palette made for that frame alone would (or after a fixed number of
// frames).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace fw::zembra {

using Palette = std::array<uint8_t, 768>;

struct PalettePlan {
    std::vector<uint32_t> scene_of_frame;  // index into palettes
    std::vector<Palette> palettes;         // colours as the reader shows them (6-bit, expanded)
};

struct SceneRule {
    // A new scene when the mean squared RGB error per pixel of the scene's
    // first palette exceeds factor x that of a fresh palette plus margin.
    double factor = 2.0;
    double margin = 24.0;
    uint32_t interval = 0;  // also a new palette every `interval` frames (0: never)
};

// frames: R, G, B per pixel, `pixels` pixels each.
PalettePlan plan_palettes(std::span<const std::vector<uint8_t>> frames, uint32_t pixels,
                          const SceneRule& rule);

// A palette of at most 256 colours for the histogram of 18-bit colours
// (counts indexed R6 x 4096 + G6 x 64 + B6), rounded to 6-bit entries.
Palette palette_for(std::span<const uint64_t> histogram);

// Mean squared RGB error per pixel of the frame mapped to the palette.
double palette_error(std::span<const uint8_t> rgb, const Palette& palette);

}  // namespace fw::zembra
