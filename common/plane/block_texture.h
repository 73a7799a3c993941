// The block types that carry their own coefficient or residue bits (INTRA,
// INTER, RESIDUE): reading those bits from the main bitstream and applying
// them to a block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/plane/bitreader.h"

namespace fw {

// Reads coefficient data and the quantiser index, dequantises with the intra
// (`intra`) or inter tables and inverse transforms. INTRA stores the low 8
// bits of each output; INTER adds them to the samples already at dst.
// Returns false on data the syntax cannot hold.
bool decode_transform_block(BitReader& r, int dc, bool intra, uint8_t* dst, ptrdiff_t pitch);

// Reads residue data ending after ops + 1 operations and adds the residue to
// the samples at dst. Returns false on data the syntax cannot hold.
bool decode_residue_block(BitReader& r, int ops, uint8_t* dst, ptrdiff_t pitch);

}  // namespace fw
