// Transform audio decoder record and its operations. The exported C functions
// of kvtutil (include/kvt_audio.h) are thin wrappers over these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/audio/audio_fft.h"
#include "common/audio/audio_layout.h"
#include "kvt_audio.h"

struct OrvoAudioDecoder {
    uint32_t n;          // transform length
    float output_scale;  // 2 / sqrt(n)
    uint32_t block_bytes;
    uint32_t overlap_bytes;
    uint32_t transforms;   // per block
    int16_t* block;        // decoded block, block_bytes
    uint32_t first_block;  // 1 until the first block has been decoded
    uint32_t band_count;
    uint32_t bands[fw::kAudioMaxBands + 1];
    fw::AudioFft fft;
    int16_t* saved;  // overlap tail of the previous block
    uint32_t dct;    // 1 = DCT variant
    uint32_t channels;
    float* coef;  // n coefficients of one transform, then its output
};

namespace fw {

OrvoAudioDecoder* audio_decoder_open(uint32_t rate, uint32_t channels, uint32_t dct);
void audio_decoder_close(OrvoAudioDecoder* decoder);

struct AudioDecodeResult {
    const int16_t* samples = nullptr;  // inside the decoder; valid until the next call
    uint32_t byte_count = 0;           // block bytes - overlap bytes
    size_t bytes_used = 0;             // whole 32-bit words the block occupied
};

// Decodes one coded block from the start of `input`. Returns false, leaving
// the decoder's state unchanged, when the block runs past the input's last
// whole 32-bit word.
bool audio_decode_block(OrvoAudioDecoder& decoder, std::span<const uint8_t> input, AudioDecodeResult& result);

// The cross-fade of a block's start with the tail saved from the previous
// block: out[i] = floor((saved[i] * (m - i) + out[i] * i) / m), m a power of two.
void audio_cross_fade(int16_t* out, const int16_t* saved, uint32_t m);

}  // namespace fw
