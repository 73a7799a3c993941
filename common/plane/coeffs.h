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

namespace fw {

// Reads coefficient data. Sets coeffs[1..63] and quantiser (0..15); coeffs[0]
// is left alone so the DC may be stored before or after. Returns false when the
// data runs past the end of the stream.
bool decode_coefficients(BitReader& br, int16_t coeffs[64], int& quantiser);

// Writes coeffs[1..63] and the quantiser index (low 4 bits). Returns false,
// writing nothing, when a coefficient is -32768: magnitudes must stay below 2^15.
bool encode_coefficients(BitWriter& bw, const int16_t coeffs[64], int quantiser);

// Bits encode_coefficients would write (quantiser field included), or 0 when
// the coefficients cannot be coded.
uint32_t coefficient_bits(const int16_t coeffs[64]);

}  // namespace fw
