// The kernels of the plane codec, one family: forward and inverse transform,
// quantiser, dequantiser and the coefficient bit count. Every kernel of every
// instruction set gives exactly the plain reference's result for any input
// (tests/checkasm checks them against it).
//
// Thread safety: the tables are filled at start-up and never change; any
// thread may call any kernel.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fw {

using FdctFn = void (*)(const int16_t in[64], int32_t out[64]);
using IdctFn = void (*)(const int32_t coef[64], uint8_t* dst, ptrdiff_t stride);
using QuantiseFn = void (*)(const int32_t F[64], const int32_t recip[64], int16_t c[64]);
using DequantiseFn = void (*)(const int16_t c[64], const int32_t step[64], int32_t out[64]);
using CoefficientBitsFn = uint32_t (*)(const int16_t coeffs[64]);

struct PlaneDsp {
    FdctFn fdct;                         // fdct.h
    IdctFn idct_put;                     // idct.h: dst = low 8 bits of the output
    IdctFn idct_add;                     // idct.h: dst = (dst + output) mod 256
    QuantiseFn quantise;                 // quantise.h
    DequantiseFn dequantise;             // quant.h
    CoefficientBitsFn coefficient_bits;  // coeffs.h
};

// Fills the table for a flag word (common/cpu/cpu.h): the plain kernels, then
// those of each instruction set the flags allow.
void plane_dsp_init(PlaneDsp& dsp, uint32_t flags);

// The kernels for the flags in effect.
const PlaneDsp& plane_dsp();
// The kernels for a flag word (cut to what the processor runs).
const PlaneDsp& plane_dsp_at(uint32_t flags);

}  // namespace fw
