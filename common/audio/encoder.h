// Transform audio encoder: a perceptual coder that turns 16-bit PCM into the
// coded blocks read by OrvoAudioDecodeBlock. Internal to the libraries (the
// encoder session, the mixer and the sound compressor call it); not exported.
//
// The C++ core, for one track:
//
//   AudioEncoderPtr enc = audio_encoder_open(rate, channels, dct);  // null: out of memory
//   loop:
//     std::span<uint8_t> area = audio_encoder_input_area(*enc);
//     place up to area.size() bytes of interleaved 16-bit samples at area
//     AudioEncodedBlock b = audio_encode_block(*enc, level, supplied);
//     write b.coded (a multiple of 4 bytes; valid until the next call);
//     the block decodes to b.decoded_bytes bytes of PCM
//   (the encoder is freed with the pointer)
//
// OrvoAudioEncoderOpen, OrvoAudioEncoderInputArea, OrvoAudioEncodeBlock and
// OrvoAudioEncoderClose are the same operations with a C-style calling
// convention (out parameters, a raw handle), as thin wrappers over the core.
//
// `supplied` is the number of bytes placed this time: equal to `room` except at
// the end of the input. The first area is a whole block (block bytes); later
// areas are block bytes - overlap bytes, because every block reuses the last
// overlap of the previous one (the decoder cross-fades the two). A block
// decodes to min(block bytes - overlap bytes, total supplied - total already
// reported) bytes, so the overlap held back after the last full block comes out
// of one more call with supplied = 0 (or with the final partial area); once
// decoded_bytes is 0 the input is used up. `level` is the compress level
// 0 .. 99 (0 = perceptually lossless, 4 = barely lossy, 99 = very lossy; larger
// values are taken as 99).
#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace fw {

struct OrvoAudioEncoder;

// ---- C++ core

struct AudioEncoderDeleter {
    void operator()(OrvoAudioEncoder* encoder) const noexcept;
};
using AudioEncoderPtr = std::unique_ptr<OrvoAudioEncoder, AudioEncoderDeleter>;

// One coded block: its bytes (inside the encoder, valid until the next call,
// a multiple of 4) and how many bytes of PCM it decodes to.
struct AudioEncodedBlock {
    std::span<const uint8_t> coded;
    uint32_t decoded_bytes = 0;
};

// rate at most 65535 Hz, channels 1 or 2. Null when memory is exhausted or
// the rate or channel count is out of range.
AudioEncoderPtr audio_encoder_open(uint32_t rate, uint32_t channels, bool dct);

// Where the next input samples go: the whole block buffer for the first block,
// afterwards the buffer past the overlap carried over from the previous block.
std::span<uint8_t> audio_encoder_input_area(OrvoAudioEncoder& encoder);

// Codes the block now in the input buffer from `supplied` fresh bytes (more
// than the input area holds is taken as the area's size).
AudioEncodedBlock audio_encode_block(OrvoAudioEncoder& encoder, uint32_t level, uint32_t supplied);

// ---- C-style wrappers

// rate at most 65535 Hz, channels 1 or 2; bit 0 of dct selects the DCT variant
// (otherwise RDFT). Returns null when memory is exhausted or the rate or channel
// count is out of range.
OrvoAudioEncoder* OrvoAudioEncoderOpen(uint32_t rate, uint32_t channels, uint32_t dct);

void OrvoAudioEncoderInputArea(OrvoAudioEncoder* encoder, void** area, uint32_t* bytes);

// Codes the block now in the input buffer; `supplied` larger than the area is
// taken as the area size. Each out parameter may be null.
void OrvoAudioEncodeBlock(OrvoAudioEncoder* encoder, uint32_t level, uint32_t supplied, const void** coded,
                          uint32_t* coded_bytes, uint32_t* decoded_bytes);

// Frees the encoder; null is ignored.
void OrvoAudioEncoderClose(OrvoAudioEncoder* encoder);

// Block geometry of an open encoder (block bytes, overlap bytes), for callers
// that size their own buffers.
uint32_t OrvoAudioEncoderBlockBytes(const OrvoAudioEncoder* encoder);
uint32_t OrvoAudioEncoderOverlapBytes(const OrvoAudioEncoder* encoder);

}  // namespace fw
