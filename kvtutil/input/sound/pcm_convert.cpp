/*
 * Converts stored PCM samples to the output format. For each whole frame, convert_pcm keeps the
 * first one or two channels. For 8-bit input it writes one unsigned byte per sample. Otherwise it
 * writes 16-bit little-endian, taken from float_sample or from the top half of integer_sample's
 * 32-bit scaling.
 */
#include "pcm_convert.h"

#include <cmath>
#include <cstring>

namespace fw::sound {

namespace {

// One sample as a signed value scaled to 32 bits (integers) or as a double.
int64_t integer_sample(const CodedPcmLayout& l, const uint8_t* p) {
    const uint32_t n = l.bits / 8;
    uint64_t v = 0;
    // Bytes are gathered most significant first, whatever the stored order.
    for (uint32_t i = 0; i < n; ++i) v = v << 8 | p[l.big_endian ? i : n - 1 - i];
    // A 64-bit integer keeps only its high 32 bits.
    if (l.bits == 64) v >>= 32;
    const uint32_t used = l.bits == 64 ? 32 : l.bits;
    // For example, the 24-bit value 0xFFFFFF becomes -1.
    int64_t s = static_cast<int64_t>(v << (64 - used)) >> (64 - used);  // sign-extended
    // Unsigned input is recentred, so unsigned 16-bit 0 becomes -32768.
    if (!l.is_signed) s -= int64_t{1} << (used - 1);
    // Shifted so that the sign bit sits at bit 31 for every size.
    return s << (32 - used);
}

int16_t float_sample(const CodedPcmLayout& l, const uint8_t* p) {
    uint8_t b[8];
    const uint32_t n = l.bits / 8;
    // Reversed for big-endian input, so b holds the low byte first.
    for (uint32_t i = 0; i < n; ++i) b[i] = p[l.big_endian ? n - 1 - i : i];
    double v = 0;
    if (n == 4) {
        float f;
        std::memcpy(&f, b, 4);
        v = f;
    } else {
        std::memcpy(&v, b, 8);
    }
    // NaN is the only value unequal to itself; it becomes silence.
    if (!(v == v)) return 0;  // not a number
    const double s = std::nearbyint(v * 32768.0);
    // Clamped to the 16-bit range, so 1.0, which scales to 32768, gives 32767.
    return static_cast<int16_t>(s > 32767 ? 32767 : s < -32768 ? -32768 : s);
}

}  // namespace

bool CodedPcmLayout::valid() const {
    const bool sizes = bits == 8 || bits == 16 || bits == 24 || bits == 32 || bits == 64;
    // Float samples must be 32 or 64 bits.
    return sizes && channels >= 1 && channels <= 64 && (!is_float || bits == 32 || bits == 64);
}

size_t convert_pcm(const CodedPcmLayout& l, std::span<const uint8_t> in, uint8_t* out) {
    // A zero frame size gives no frames rather than a division by zero.
    const size_t frame = l.frame_bytes(), frames = frame ? in.size() / frame : 0;
    const uint32_t sample = l.bits / 8, channels = l.out_channels();
    for (size_t f = 0; f < frames; ++f) {
        const uint8_t* p = in.data() + f * frame;
        // p moves one sample per output channel, so only the first two channels of each frame are
        // read.
        for (uint32_t c = 0; c < channels; ++c, p += sample) {
            if (l.out_bits() == 8) {
                *out++ = static_cast<uint8_t>(l.is_signed ? *p ^ 0x80 : *p);
                continue;
            }
            const int16_t s =
                l.is_float ? float_sample(l, p) : static_cast<int16_t>(integer_sample(l, p) >> 16);
            *out++ = static_cast<uint8_t>(s & 0xFF);
            *out++ = static_cast<uint8_t>((s >> 8) & 0xFF);
        }
    }
    return frames;
}

}  // namespace fw::sound
