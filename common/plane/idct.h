// Inverse 8 x 8 transform of dequantised coefficients, the same for the decoder
// and the encoder's reconstruction. All arithmetic is 32-bit two's complement
// and wraps on overflow, so every kernel gives the same result for any input.
//
// Only the low 8 bits of each output reach a picture: INTRA stores them, INTER
// adds them to the motion-copied samples modulo 256.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/plane/plane_dsp.h"

namespace fw {

// Full 32-bit outputs ((x + 127) >> 8 of the row pass), index 8 * row + column.
void idct_reference(const int32_t coef[64], int32_t out[64]);

// Through the kernels of plane_dsp().
inline void idct_put(const int32_t coef[64], uint8_t* dst, ptrdiff_t stride) {
    plane_dsp().idct_put(coef, dst, stride);
}
inline void idct_add(const int32_t coef[64], uint8_t* dst, ptrdiff_t stride) {
    plane_dsp().idct_add(coef, dst, stride);
}

// The plain kernels (on idct_reference's outputs).
void idct_put_reference(const int32_t coef[64], uint8_t* dst, ptrdiff_t stride);
void idct_add_reference(const int32_t coef[64], uint8_t* dst, ptrdiff_t stride);

// Per-instruction-set kernels (defined in idct_sse41.cpp and idct_avx2.cpp).
void idct_put_sse41(const int32_t coef[64], uint8_t* dst, ptrdiff_t stride);
void idct_add_sse41(const int32_t coef[64], uint8_t* dst, ptrdiff_t stride);
void idct_put_avx2(const int32_t coef[64], uint8_t* dst, ptrdiff_t stride);
void idct_add_avx2(const int32_t coef[64], uint8_t* dst, ptrdiff_t stride);

}  // namespace fw
