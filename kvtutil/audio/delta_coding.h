// Delta coding of PCM with Huffman codes: the sound coding of Zembra movies
// and of the audio compressor's levels 0 to 99.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "kvt_file.h"
#include "kvt_huff.h"

namespace fw {

struct DeltaFormat {
    bool wide = false;    // 16-bit samples (little-endian), else unsigned 8-bit
    bool stereo = false;  // interleaved left, right
};

// Which bits of each delta are kept, and the largest reconstruction error
// allowed before the exact delta is sent instead.
struct DeltaParams {
    uint32_t mask = 0xFFFF;
    uint32_t error_limit = 0;
};

// Mask and error limit of quality 0 (lossless) to 99 (very lossy).
DeltaParams delta_params(uint32_t quality, bool wide);

// Writes the delta bitstream of pcm (whole sample frames; a partial frame at
// the end is dropped) to out, ending on a byte boundary: format field, tree
// descriptions, first samples, coded deltas. coders: four 8-bit Huffman
// coders (used in channel order, low byte before high byte). Returns the
// bytes of pcm coded, or 0 when nothing was coded (no whole frame, or a tree
// could not be built).
uint32_t delta_encode(KVTFile* out, std::span<const uint8_t> pcm, DeltaFormat format, DeltaParams params,
                      std::array<HuffCoder*, 4> coders);

}  // namespace fw
