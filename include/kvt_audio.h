/* Transform audio decoder: turns the coded blocks of an Orvo sound track into
 * 16-bit PCM.
 *
 * Thread safety: a decoder belongs to one thread at a time; decoders share
 * nothing, so different threads may open and use their own at once.
 *
 * Calling sequence: OrvoAudioDecoderOpen once per track, then
 * OrvoAudioDecodeBlock for every coded block of the track in stream order,
 * starting with the track's first block, then OrvoAudioDecoderClose. Each
 * block yields (block bytes - overlap bytes) of interleaved samples; the
 * decoder keeps the last overlap of every block and cross-fades it into the
 * start of the next one, so a decoder is reopened to start over. */
#ifndef KVT_AUDIO_H
#define KVT_AUDIO_H

#include "fw_api.h"

FW_BEGIN_DECLS

typedef struct OrvoAudioDecoder OrvoAudioDecoder;

/* Opens a decoder for a track of sample_rate Hz (at most 65535) and channels
 * 1 or 2. Only bit 0 of dct is looked at: 1 = DCT variant, 0 = RDFT variant.
 * Returns null when memory is exhausted or the rate or channel count is out
 * of range. */
FW_API OrvoAudioDecoder* OrvoAudioDecoderOpen(uint32_t sample_rate, uint32_t channels,
                                              uint32_t dct) FW_NOEXCEPT;

/* Decodes the coded block at input, which holds input_bytes readable bytes
 * (only whole 32-bit words count). On success returns 1 and stores: the
 * address of the decoded interleaved 16-bit samples (inside the decoder, valid
 * until the next call), their byte count, and the address just past the
 * block's last 32-bit word. When the block runs past the end of the input the
 * call returns 0, leaves the decoder's state unchanged and stores null, 0 and
 * the end of the input's whole words. Each out parameter may be null. */
FW_API int32_t OrvoAudioDecodeBlock(OrvoAudioDecoder* decoder, const int16_t** samples, uint32_t* byte_count,
                                    const void* input, uint32_t input_bytes,
                                    const void** next_input) FW_NOEXCEPT;

/* Frees the decoder; null is ignored. */
FW_API void OrvoAudioDecoderClose(OrvoAudioDecoder* decoder) FW_NOEXCEPT;

FW_END_DECLS

#endif
