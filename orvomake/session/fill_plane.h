// The simplest valid plane bitstream: every 8 x 8 block a FILL with the
// block's mean sample. All trees use table 0; each block row carries one chunk
// of block types (all FILL) and one of colors; every other bundle is closed
// with a count of 0 on the first row.
#pragma once

#include <cstdint>
#include <span>

namespace fw {

// Codes the width x height plane `src` (multiples of 8, rows `width` apart)
// into `out` and writes the reconstruction to `recon`. Returns the bitstream
// size in bytes (a multiple of 4), or 0 when it does not fit `out` or the plane
// is too wide for the syntax. `error` receives the sum of absolute differences
// between reconstruction and source.
uint32_t FillPlaneEncode(const uint8_t* src, uint32_t width, uint32_t height, std::span<uint8_t> out,
                         uint8_t* recon, uint64_t& error);

// Width in bits of a chunk's count field for a bundle sized from n:
// the number of binary digits of n + 511, at most 15.
int CountFieldBits(uint32_t n);

}  // namespace fw
