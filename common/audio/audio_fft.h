// Single-precision transforms of the audio codec, all O(n log n) through one
// complex FFT of n/2 points (n a power of two, 4 <= n <= 4096).
//
// The four transforms compute these sums without any scale factor:
//   rdft_forward  R(k) = sum x[j] cos(2 pi j k / n), I(k) = sum x[j] sin(2 pi j k / n),
//                 packed as out[0] = R(0), out[1] = R(n/2), out[2k] = R(k), out[2k+1] = I(k)
//   rdft_inverse  x[j] = (R(0) + R(n/2) cos(pi j)) / 2 + sum_{k=1}^{n/2-1} R(k) cos(2 pi j k / n)
//                        + I(k) sin(2 pi j k / n), from the same packing
//   dct_forward   C[k] = sum x[j] cos(pi (j + 1/2) k / n)
//   dct_inverse   x[k] = sum c[j] cos(pi j (k + 1/2) / n)   (the j = 0 term not halved)
// Input and output may be the same array. The tables and work areas live in one
// grouped allocation with their owner: plan them with audio_fft_plan before
// BlockPlanCommit, then fill them with audio_fft_init.
#pragma once

#include <cstdint>

#include "common/runtime/runtime.h"

namespace fw {

struct AudioFft {
    uint32_t n = 0;              // real transform length
    uint32_t half = 0;           // complex FFT length N = n / 2
    uint16_t* bitrev = nullptr;  // N entries: bit-reversed index
    float* twiddle = nullptr;    // N/2 complex: e^(-2 pi i k / N)
    float* real_tw = nullptr;    // N/2 + 1 complex: e^(-2 pi i k / n)
    float* dct_tw = nullptr;     // N + 1 complex: e^(-i pi k / (2n))
    float* work = nullptr;       // N + 1 complex values
};

// True for the lengths the transforms support.
bool audio_fft_length_ok(uint32_t n);

// Records the pieces of a transform of length n in `plan`; the slots are the
// fields of `fft`, which must stay in place until the commit.
void audio_fft_plan(BlockPlan& plan, AudioFft& fft, uint32_t n);

// Fills the tables once the plan is committed.
void audio_fft_init(AudioFft& fft);

void audio_rdft_forward(AudioFft& fft, const float* x, float* out);
void audio_rdft_inverse(AudioFft& fft, const float* in, float* x);
void audio_dct_forward(AudioFft& fft, const float* x, float* out);
void audio_dct_inverse(AudioFft& fft, const float* in, float* x);

}  // namespace fw
