// Reducing a colour histogram to a few colours by recursive box splitting,
// and placing the new colours in a palette window so that busy entries
// change as little as possible.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace fw::input::palette {

// A histogram index: R6 x 4096 + G6 x 64 + B6 (the top six bits of each
// 8-bit component).
inline constexpr uint32_t kHistogramSize = 1u << 18;
inline uint32_t colour_index(uint32_t r8, uint32_t g8, uint32_t b8) {
    return ((r8 >> 2) << 12) | ((g8 >> 2) << 6) | (b8 >> 2);
}

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

struct ColourCount {
    uint32_t index;  // histogram index
    uint64_t count;
};

// Splits the colours (distinct, non-zero counts) into at most `n` boxes and
// returns the boxes' mean colours in box order. `progress(splits)` is asked
// before each split; false stops with the boxes made so far.
std::vector<Rgb> reduce_colours(std::vector<ColourCount> colours, uint32_t n,
                                const std::function<bool(uint32_t splits)>& progress);

// For each new colour, the window position it goes to: positions hold the
// `current` colours, used `usage[position]` times in the picture on show.
// Pairs are taken cheapest first (usage x distance); the result is kept only
// when its total usage-weighted distance is not above that of placing the
// colours in order.
std::vector<uint32_t> place_colours(std::span<const Rgb> colours, std::span<const Rgb> current,
                                    std::span<const uint32_t> usage);

}  // namespace fw::input::palette
