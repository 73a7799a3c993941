// Residue data of RESIDUE blocks: sample differences (no transform) coded by
// bit planes, most significant first, through the significance list. Each
// mask level first refines the values already found, then walks the list for
// new ones. Two kinds of step count as one operation: a refinement bit of 1
// (the magnitude grows by the mask) and a newly found value (its sign bit and
// +-mask). A refinement bit of 0 is not an operation. The data ends right after
// operation m + 1, or when the last mask level is done.
//
// Values are int16_t in block order (index 8 * row + column); scan position k
// lands at kScan[k]. Position 0 is a residue value like any other.
#pragma once

#include <cstdint>

#include "common/plane/bitreader.h"
#include "common/plane/bitwriter.h"

namespace fw {

// Most operations a block's residue can hold: every position found once and
// refined at each of the seven lower mask levels.
inline constexpr int kMaxResidueOps = 64 * 8;

// Reads residue data that ends after m + 1 operations (m from the block's
// 7-bit field). Fills all 64 values. Returns false when the data runs past the
// end of the stream.
bool decode_residue(BitReader& br, int m, int16_t residue[64]);

// Writes the residue data of `diff` (each within -255..255) cut exactly where
// a reader with this m stops. Returns false, writing nothing, when a difference
// is out of range.
bool encode_residue(BitWriter& bw, const int16_t diff[64], int m);

// One operation of the complete coding of a difference block.
struct ResidueOp {
    uint32_t end_bit;  // bits of residue data up to and including this operation
    uint8_t index;     // block index of the value it changes
    int16_t value;     // that value after the operation
};

// Traces the complete coding of `diff` (each within -255..255): fills ops in
// order and returns their number (0 to kMaxResidueOps), with total_bits the
// length of the complete data. Applying ops[0..k] to a zero block gives what a
// reader with m = k reconstructs, from ops[k].end_bit bits. Returns -1 when a
// difference is out of range.
int trace_residue(const int16_t diff[64], ResidueOp ops[kMaxResidueOps], uint32_t& total_bits);

}  // namespace fw
