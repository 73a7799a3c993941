// Coefficient data of INTRA and INTER blocks (and their scaled forms): the 63
// AC coefficients coded by bit planes through the significance list, then the
// 4-bit quantiser index. The DC comes from its own bundle.
//
// Coefficients are int16_t in block order (index 8 * row + column); scan
// position k lands at kScan[k].
#pragma once

#include <cstdint>

#include "common/plane/bitreader.h"
#include "common/plane/bitwriter.h"
#include "common/plane/plane_dsp.h"

namespace fw {

// Reads coefficient data. Sets coeffs[1..63] and quantiser (0..15); coeffs[0]
// is left alone so the DC may be stored before or after. Returns false when the
// data runs past the end of the stream.
bool decode_coefficients(BitReader& br, int16_t coeffs[64], int& quantiser);

// Writes coeffs[1..63] and the quantiser index (low 4 bits). Returns false,
// writing nothing, when a coefficient is -32768: magnitudes must stay below 2^15.
bool encode_coefficients(BitWriter& bw, const int16_t coeffs[64], int quantiser);

// Bits encode_coefficients would write (quantiser field included), or 0 when
// the coefficients cannot be coded. Uses the kernel of plane_dsp(); every
// kernel gives the same count for any input.
inline uint32_t coefficient_bits(const int16_t coeffs[64]) { return plane_dsp().coefficient_bits(coeffs); }

// The plain reference and the SSE4.1 kernel (which finds the quads below as
// aligned 2 x 2 squares of the block; it checks at compile time that the scan
// keeps them so).
uint32_t coefficient_bits_reference(const int16_t coeffs[64]);
uint32_t coefficient_bits_sse41(const int16_t coeffs[64]);

// What the bit count depends on, per quad of scan positions 4q .. 4q + 3
// (position 0, the DC, counted as zero): a value whose highest set bit is the
// highest set bit of the quad's magnitudes (their OR or their maximum), and
// how many of its positions are non-zero.
struct CoefficientQuads {
    uint32_t top[16];
    uint32_t nonzero[16];
};

// coefficient_bits from the quads; the kernels share it.
uint32_t coefficient_bits_of_quads(const CoefficientQuads& q);

}  // namespace fw
