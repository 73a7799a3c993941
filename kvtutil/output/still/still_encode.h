// Still-image encoders: each turns a picture (8-bit indices with a palette, or
// 24-bit blue-green-red, rows top row first, no padding) into the bytes of one
// file. BMP, PCX and TGA are our own; PNG, JPEG, TIFF and GIF each sit behind
// one adapter over an outside library.
#pragma once

#include <cstdint>
#include <vector>

#include "kvtutil/input/still/still_codec.h"

namespace fw::still {

using Bytes = std::vector<uint8_t>;

bool bmp_encode(const Picture& picture, Bytes& out);  // uncompressed, 8 or 24 bits
bool pcx_encode(const Picture& picture, Bytes& out);  // 8 bits, run-length coded
bool tga_encode(const Picture& picture, Bytes& out);  // 24 bits, run-length coded
bool png_encode(const Picture& picture, Bytes& out);  // no compression
bool jpeg_encode(const Picture& picture, int quality, Bytes& out);
bool tiff_encode(const Picture& picture, Bytes& out);  // LZW
bool gif_encode(const Picture& picture, Bytes& out);   // 8 bits

// Appends little-endian numbers.
inline void put16(Bytes& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void put32(Bytes& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// The 24-bit form of a picture (8-bit ones through their palette).
Picture to_bgr(const Picture& picture);

}  // namespace fw::still
