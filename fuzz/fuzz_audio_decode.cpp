// Fuzzes the transform audio decoder: the first four bytes choose the track
// (rate, channels, variant), the rest is decoded block after block until a
// block runs past the end. Every decoded sample is read so that the sanitizers
// see any use of memory the decoder did not write.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kvt_audio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const uint32_t rate = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8;
    const uint32_t channels = 1 + (data[2] & 1);
    const uint32_t dct = data[3] & 1;
    data += 4;
    size -= 4;
    OrvoAudioDecoder* d = OrvoAudioDecoderOpen(rate, channels, dct);
    if (!d) return 0;
    const uint8_t* p = data;
    const uint8_t* end = data + size;
    int32_t checksum = 0;
    for (;;) {
        const int16_t* samples = nullptr;
        uint32_t count = 0;
        const void* next = nullptr;
        if (!OrvoAudioDecodeBlock(d, &samples, &count, p, static_cast<uint32_t>(end - p), &next)) break;
        for (uint32_t i = 0; i < count / 2; ++i) checksum += samples[i];
        const auto* n = static_cast<const uint8_t*>(next);
        if (n <= p || n > end) __builtin_trap();  // every block moves forward and stays inside
        p = n;
    }
    OrvoAudioDecoderClose(d);
    volatile int32_t sink = checksum;
    (void)sink;
    return 0;
}
