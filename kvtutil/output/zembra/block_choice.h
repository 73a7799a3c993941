// Choosing the coding of every 4 x 4 block of a frame: each block is tried as
// skip, solid, mono (two colours), doubled and halved full, and full, and the
// coding with the least distortion + lambda x estimated bits wins. Lambda is
// what the rate control turns to reach a data rate (see docs/ZEMBRA.md).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "kvtutil/zembra/writer/picture_coder.h"

namespace fw::zembra {

// Estimated bits of one block in each coding, before a type word; a change
// of coding from the previous block adds `type_word`.
struct BlockCosts {
    double skip = 0.5;
    double solid = 1.0;
    double mono = 24.0;
    double full_double = 22.0;
    double full_half = 42.0;
    double full = 84.0;
    double type_word = 5.0;
};

struct ChoiceSettings {
    double lambda = 0.0;     // squared RGB error per bit
    bool allow_skip = true;  // false on frames a player may start from
    bool lossless = false;   // only codings that give back the picture exactly
};

// Nearest palette entries of 18-bit colours (top six bits of each component),
// found once per colour until the palette changes.
class NearestColour {
public:
    // palette: 256 entries of R, G, B as the reader shows them.
    void set_palette(std::span<const uint8_t> palette);
    uint8_t operator()(uint32_t r, uint32_t g, uint32_t b);
    const std::array<uint8_t, 768>& palette() const { return palette_; }

private:
    std::array<uint8_t, 768> palette_{};
    std::vector<uint16_t> cache_;  // entry + 1; 0 = not searched yet
};

// One frame to code: the wanted colours (R, G, B per pixel) and the picture
// mapped to the palette, both width x height (multiples of 4).
struct FrameInput {
    std::span<const uint8_t> rgb;
    std::span<const uint8_t> indexed;
    uint32_t width = 0;
    uint32_t height = 0;
};

struct FrameChoice {
    std::vector<BlockRun> runs;
    double estimated_bits = 0.0;
    double distortion = 0.0;  // squared RGB error of the whole reconstruction
};

// Chooses the codings of every block. `reconstruction` holds the previous
// frame's picture as the reader shows it (needed for skip blocks) and comes
// back as this frame's; with allow_skip false its contents do not matter.
FrameChoice choose_blocks(const FrameInput& frame, NearestColour& nearest, const ChoiceSettings& settings,
                          const BlockCosts& costs, std::vector<uint8_t>& reconstruction);

// The picture mapped to the palette, pixel by pixel.
void map_to_palette(std::span<const uint8_t> rgb, NearestColour& nearest, std::span<uint8_t> indexed);

}  // namespace fw::zembra
