// Uncompressed sound samples of the container kinds (8 to 64 bits, integer
// or float, either byte order, any channel count) turned into what the sound
// sources read: 8-bit unsigned from 8-bit input, else 16-bit signed
// little-endian; the first two channels.
#pragma once

#include <cstdint>
#include <span>

namespace fw::sound {

struct CodedPcmLayout {
    uint32_t bits = 0;      // 8, 16, 24, 32 or 64
    uint32_t channels = 0;  // 1 to 64
    bool big_endian = false, is_signed = true, is_float = false;
    uint32_t frame_bytes() const { return bits / 8 * channels; }
    uint32_t out_bits() const { return bits == 8 && !is_float ? 8 : 16; }
    uint32_t out_channels() const { return channels >= 2 ? 2 : 1; }
    uint32_t out_frame_bytes() const { return out_bits() / 8 * out_channels(); }
    bool valid() const;
};

// Converts whole frames of `in` into `out` (out_frame_bytes() per frame);
// returns the frames converted.
size_t convert_pcm(const CodedPcmLayout& layout, std::span<const uint8_t> in, uint8_t* out);

}  // namespace fw::sound
