// Scene palettes: each frame is compared with a palette made for it alone; a
// scene's palette comes from the colours of all its frames.
#include "kvtutil/output/zembra/scene_palettes.h"

#include <algorithm>
#include <cstdlib>

#include "kvtutil/input/palette/colour_reduction.h"
#include "kvtutil/output/zembra/block_choice.h"
#include "kvtutil/zembra/writer/zembra_writer.h"

namespace fw::zembra {
namespace {

namespace pal = fw::input::palette;

// Counts each whole pixel in the histogram by its colour index; the i + 2 test skips a trailing
// partial pixel.
void add_colours(std::span<const uint8_t> rgb, std::vector<uint64_t>& histogram) {
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        ++histogram[pal::colour_index(rgb[i], rgb[i + 1], rgb[i + 2])];
}

// 8-bit value to the nearest 6-bit entry as the reader expands it.
uint8_t to_entry(uint8_t v) {
    // Returns the expanded value, not the 6-bit code, so palette entries match what the reader
    // shows; the strict < keeps the lower entry on ties.
    uint32_t best = 0;
    int32_t best_distance = 256;
    for (uint32_t e = 0; e < 64; ++e) {
        const int32_t d = std::abs(static_cast<int32_t>(expand_colour6(e)) - v);
        if (d < best_distance) best_distance = d, best = e;
    }
    return expand_colour6(best);
}

}  // namespace

// Only non-zero bins go to the reducer. Entries past the reduced count stay zero, and each
// component is rounded to a 6-bit entry.
Palette palette_for(std::span<const uint64_t> histogram) {
    std::vector<pal::ColourCount> colours;
    for (uint32_t i = 0; i < histogram.size(); ++i)
        if (histogram[i]) colours.push_back({i, histogram[i]});
    const std::vector<pal::Rgb> reduced =
        pal::reduce_colours(std::move(colours), 256, [](uint32_t) { return true; });
    Palette p{};
    for (size_t i = 0; i < reduced.size() && i < 256; ++i) {
        p[i * 3] = to_entry(reduced[i].r);
        p[i * 3 + 1] = to_entry(reduced[i].g);
        p[i * 3 + 2] = to_entry(reduced[i].b);
    }
    return p;
}

// A fresh NearestColour is made on each call, so its cache starts empty. The error sums squared
// differences over all three components; an empty frame gives 0.
double palette_error(std::span<const uint8_t> rgb, const Palette& palette) {
    NearestColour nearest;
    nearest.set_palette(palette);
    uint64_t sum = 0;
    const size_t pixels = rgb.size() / 3;
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* c = &rgb[i * 3];
        const uint8_t* e = &palette[nearest(c[0], c[1], c[2]) * 3];
        for (uint32_t k = 0; k < 3; ++k) {
            const int32_t d = e[k] - c[k];
            sum += static_cast<uint64_t>(d * d);
        }
    }
    return pixels ? static_cast<double>(sum) / static_cast<double>(pixels) : 0.0;
}

PalettePlan plan_palettes(std::span<const std::vector<uint8_t>> frames, uint32_t pixels,
                          const SceneRule& rule) {
    PalettePlan plan;
    std::vector<uint64_t> scene(pal::kHistogramSize, 0), single(pal::kHistogramSize, 0);
    Palette in_force{};
    uint32_t scene_start = 0;
    auto close_scene = [&] {
        plan.palettes.push_back(palette_for(scene));
        std::fill(scene.begin(), scene.end(), 0);
    };
    for (uint32_t k = 0; k < frames.size(); ++k) {
        const std::span<const uint8_t> rgb(frames[k].data(), size_t{pixels} * 3);
        std::fill(single.begin(), single.end(), 0);
        add_colours(rgb, single);
        const Palette own = palette_for(single);
        // A frame starts a scene when it is the first, when interval frames have passed since the
        // scene began, or when the palette of the scene's first frame maps it too badly. For
        // example, own error 10 with factor 2 and margin 24 gives 44, so an error of 50 starts a
        // scene.
        const bool fresh = k == 0 || (rule.interval && k - scene_start >= rule.interval) ||
                           palette_error(rgb, in_force) > rule.factor * palette_error(rgb, own) + rule.margin;
        if (fresh) {
            // The finished scene's palette comes from the counts of all its frames and is closed
            // before this frame's counts are added.
            if (k > 0) close_scene();
            scene_start = k;
            in_force = own;
        }
        for (size_t i = 0; i < scene.size(); ++i) scene[i] += single[i];
        // Each frame takes the index its open scene gets when closed: frames 0 to 2 get 0, and a
        // new scene at frame 3 gets 1.
        plan.scene_of_frame.push_back(static_cast<uint32_t>(plan.palettes.size()));
    }
    // The last scene is closed here; with no frames there are no palettes.
    if (!frames.empty()) close_scene();
    return plan;
}

}  // namespace fw::zembra
