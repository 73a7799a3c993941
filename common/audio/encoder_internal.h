// The transform audio encoder's record and the stages of coding one
// transform, shared by the encoder's source files.
#pragma once

#include <cstdint>

#include "common/audio/audio_bitwriter.h"
#include "common/audio/audio_fft.h"
#include "common/audio/audio_layout.h"
#include "common/audio/encoder.h"

namespace fw {

// Per-transform history of the tonality estimate, one value per bin.
struct AudioHistory {
    float* magnitude = nullptr;         // previous block
    float* magnitude_before = nullptr;  // the block before that
    float* phase = nullptr;
    float* phase_before = nullptr;
};

struct OrvoAudioEncoder {
    uint32_t n;
    uint32_t block_bytes;
    uint32_t overlap_bytes;
    uint32_t transforms;
    uint32_t dct;  // 1 = DCT variant
    uint32_t channels;
    float coef_scale;          // 1 / sqrt(n)
    float threshold_base;      // 12 (DCT) or 12 * channels (RDFT)
    uint8_t* input;            // block_bytes of interleaved 16-bit samples
    uint8_t* output;           // coded block
    uint32_t output_capacity;  // 1.5 * block_bytes
    uint32_t first_block;
    uint32_t band_count;
    uint32_t bands[kAudioMaxBands + 1];  // band 0 starts at bin 0
    uint64_t bytes_accounted;            // decoded bytes already reported
    uint64_t bytes_supplied;             // input bytes supplied so far
    float norm[kAudioMaxBands];          // spreading normaliser
    float* ath;                          // hearing threshold per coefficient, dB
    float band_ath[kAudioMaxBands];
    AudioHistory history[2];  // one per transform slot
    AudioFft fft;
    // Work areas of one transform.
    float* samples;        // n input samples
    float* analysis;       // n: analysis spectrum
    float* power;          // n / 2 bin powers
    float* phase;          // n / 2 bin phases
    float* coded;          // n coded coefficients before quantisation
    int32_t* quant;        // n quantised coefficients
    float* ath_power;      // n: 10^((ath + m) / 10) for `cached_level`
    int32_t cached_level;  // level ath_power was computed for, -1 = none
};

// Frequency in Hz of the sound coefficient c of a transform of length n
// carries (half_rate as in the layout): for DCT and mono tracks c * half_rate
// / n; in a stereo RDFT transform the upper half holds the channel
// difference, mirrored, so the frequency falls again from the middle on.
uint32_t audio_carried_frequency(uint32_t c, uint32_t n, uint32_t half_rate, uint32_t channels, bool dct);

// The level offset m in dB for a compress level 0 .. 99.
float audio_level_offset(uint32_t level);

// Steps of one transform. `slot` selects the tonality history.
// Scale indexes per band from the perceptual model (reads enc.samples).
void audio_choose_scales(OrvoAudioEncoder& enc, uint32_t slot, float m, uint8_t* index);
// Coded spectrum, quantisation and the bitstream of one transform.
void audio_code_transform(OrvoAudioEncoder& enc, const uint8_t* index, AudioBitWriter& bw);

// Widths and runs of quantised coefficients 2 .. n-1, written as the bitstream
// expects them. Exposed for tests.
void audio_write_runs(const int32_t* quant, uint32_t n, AudioBitWriter& bw);

}  // namespace fw
