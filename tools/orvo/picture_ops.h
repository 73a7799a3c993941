// Picture helpers of the orvo program: halving pictures for the playback
// scaling codes, and measuring how much of the picture changed between frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fw::orvo {

// Which directions a playback scaling code doubles on playback (so the
// compressor halves them): 1 and 2 height, 3 width, 4 and 5 both.
struct Halving {
    bool width = false, height = false;
};
Halving halving_for(uint32_t scaling_code);

// Halves a picture of 32-bit pixels in the chosen directions: each output pixel
// is the rounded mean of its pair (or 2 x 2 block) of input pixels, or, with
// `drop`, the first of them. An odd last column or row stands alone.
// out_width / out_height are set; `out` is resized to them.
void halve_picture(const uint32_t* in, uint32_t width, uint32_t height, Halving halving, bool drop,
                   std::vector<uint32_t>& out, uint32_t& out_width, uint32_t& out_height);

// Luma of 32-bit pixels (blue, green, red, alpha) by the encoder session's own
// formula, so that the change measure sees what the session will code.
void luma_of(const uint32_t* pixels, size_t count, uint8_t* luma);

// Change between two luma pictures, in whole percent (rounded down): the share
// of 8 x 8 blocks (smaller at the right and bottom edges) whose mean absolute
// difference is above kChangedBlockMean.
inline constexpr uint32_t kChangedBlockMean = 12;
uint32_t changed_percent(const uint8_t* previous, const uint8_t* current, uint32_t width, uint32_t height);

}  // namespace fw::orvo
