// Sorting and medians of block samples (FILL colors, PATTERN splits, area
// reduction).
#pragma once

#include <cstdint>

namespace fw {

// Sorts 64 samples ascending.
void sort64(const uint8_t in[64], uint8_t out[64]);

// Median of 256 samples: the mean, rounded down, of the 128th and 129th smallest.
uint8_t median256(const uint8_t in[256]);

// Reduces a 16 x 16 area (256 consecutive samples) to 8 x 8: each 2 x 2 square
// becomes the mean, rounded down, of its two middle values.
void reduce_area(const uint8_t area[256], uint8_t out[64]);

// Enlarges an 8 x 8 block to 16 x 16, each sample filling a 2 x 2 square.
void enlarge_block(const uint8_t in[64], uint8_t area[256]);

}  // namespace fw
