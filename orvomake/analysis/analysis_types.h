// Records shared by the block analysis, the bandwidth allocation and the plane
// writer: the candidate codings of each 8 x 8 block and 16 x 16 area, the cost
// model the bit estimates use, and the planes they are measured on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/plane/blocks.h"

namespace fw {

inline constexpr uint32_t kMaxBlockCandidates = 32;
inline constexpr uint32_t kMaxAreaCandidates = 31;
// Largest motion offset in either direction.
inline constexpr int kMotionRange = 15;

// One 8-bit plane: `width` x `height` samples (multiples of 8), rows `stride`
// bytes apart.
struct PlaneView {
    const uint8_t* data = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    ptrdiff_t stride = 0;

    const uint8_t* at(uint32_t x, uint32_t y) const { return data + static_cast<ptrdiff_t>(y) * stride + x; }
};

// Estimated cost of one coded value of each kind, in 1/256 bit, supplied by the
// plane rate model before the analysis of a frame.
struct CostModel {
    uint32_t block_type = 0;
    uint32_t sub_block_type = 0;
    uint32_t color = 0;
    uint32_t pattern8 = 0;       // one group of eight pattern values
    uint32_t motion_vector = 0;  // x and y offsets together
    uint32_t intra_dc = 0;
    uint32_t inter_dc = 0;
    uint32_t run = 0;
};

// One way of coding a block: type, parameter (meaning by type as the plane
// writer reads it), estimated bits in 1/256 bit and the SAD it leaves.
struct Candidate {
    uint32_t bits;
    uint32_t error;
    uint16_t param;
    uint8_t type;
};

// Analysis record of one 8 x 8 block (also used, with at most 31 candidates,
// for a 16 x 16 area, where `type` holds the sub-block type of the scaled block).
struct BlockAnalysis {
    uint8_t type[kMaxBlockCandidates];
    uint16_t param[kMaxBlockCandidates];
    uint32_t bits[kMaxBlockCandidates];
    uint32_t error[kMaxBlockCandidates];
    uint8_t count;    // candidates held, ordered by increasing bits
    uint8_t current;  // index of the candidate currently chosen
    int8_t motion_x;  // best offset of the motion search
    int8_t motion_y;
    uint32_t motion_sad;  // SAD at that offset
    // The choice made by the bandwidth allocation.
    uint8_t chosen_type;
    uint16_t chosen_param;
    uint32_t chosen_bits;
    uint32_t chosen_error;
};

using AreaAnalysis = BlockAnalysis;

}  // namespace fw
