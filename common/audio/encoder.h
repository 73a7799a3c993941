// Transform audio encoder: a perceptual coder that turns 16-bit PCM into the
// coded blocks read by OrvoAudioDecodeBlock. Internal to the libraries (the
// encoder session and the mixer call it); not exported.
//
// Calling sequence, for one track:
//
//   OrvoAudioEncoder* enc = OrvoAudioEncoderOpen(rate, channels, dct);  // null: out of memory
//   loop:
//     void* area; uint32_t room;
//     OrvoAudioEncoderInputArea(enc, &area, &room);   // place up to `room` bytes of
//                                                     // interleaved 16-bit samples at `area`
//     OrvoAudioEncodeBlock(enc, level, supplied, &coded, &coded_bytes, &decoded_bytes);
//     write coded_bytes bytes from coded (a multiple of 4; valid until the next call);
//     the block decodes to decoded_bytes bytes of PCM
//   OrvoAudioEncoderClose(enc);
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

namespace fw {

struct OrvoAudioEncoder;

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
