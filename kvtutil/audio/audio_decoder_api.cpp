// Exported C interface of the transform audio decoder.
#include <cstdint>
#include <span>

#include "common/audio/decoder.h"
#include "kvt_audio.h"

FW_API OrvoAudioDecoder* OrvoAudioDecoderOpen(uint32_t sample_rate, uint32_t channels,
                                              uint32_t dct) FW_NOEXCEPT {
    return fw::audio_decoder_open(sample_rate, channels, dct);
}

FW_API int32_t OrvoAudioDecodeBlock(OrvoAudioDecoder* decoder, const int16_t** samples, uint32_t* byte_count,
                                    const void* input, uint32_t input_bytes,
                                    const void** next_input) FW_NOEXCEPT {
    fw::AudioDecodeResult r;
    bool ok = false;
    const auto* bytes = static_cast<const uint8_t*>(input);
    // Decoding runs only with a decoder and either input bytes or a zero length; a null input
    // gives an empty span.
    if (decoder && (bytes || input_bytes == 0)) {
        ok = fw::audio_decode_block(*decoder, std::span<const uint8_t>(bytes, bytes ? input_bytes : 0), r);
    } else {
        // Nothing consumed, so next_input below stays at input.
        r.bytes_used = 0;
    }
    if (samples) *samples = r.samples;
    if (byte_count) *byte_count = r.byte_count;
    // Each out-pointer is optional; next_input points just past the bytes the decoder used, so a
    // caller can feed the following block from there.
    if (next_input) *next_input = bytes ? bytes + r.bytes_used : input;
    return ok ? 1 : 0;
}

FW_API void OrvoAudioDecoderClose(OrvoAudioDecoder* decoder) FW_NOEXCEPT { fw::audio_decoder_close(decoder); }
