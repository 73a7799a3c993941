// Windows bitmaps as written: BITMAPINFOHEADER, no compression, rows
// bottom-up and padded to 4 bytes.
#include <algorithm>
#include <cstring>

#include "still_encode.h"

namespace fw::still {

// Builds the whole file in out: a 14-byte file header, a 40-byte info header, a 1024-byte palette
// for 8-bit pictures, then the pixel rows. It returns false without touching out for any depth
// other than 8 or 24, or when the size would not fit the 32-bit size field.
bool bmp_encode(const Picture& picture, Bytes& out) {
    if (picture.bits != 8 && picture.bits != 24) return false;
    const uint32_t row_bytes = picture.width * picture.bits / 8;
    // Rounds each row up to a multiple of 4 bytes: a 3-pixel 24-bit row of 9 bytes takes 12.
    const uint32_t stride = (row_bytes + 3) & ~3u;
    const uint32_t table = picture.bits == 8 ? 1024 : 0;
    const uint64_t image = uint64_t{stride} * picture.height;
    const uint64_t total = 14 + 40 + table + image;
    if (total > 0xFFFFFFFFu) return false;
    out.clear();
    out.reserve(total);
    out.push_back('B');
    out.push_back('M');
    put32(out, static_cast<uint32_t>(total));
    put32(out, 0);
    // Offset of the pixel data from the start of the file.
    put32(out, 14 + 40 + table);
    put32(out, 40);
    put32(out, picture.width);
    put32(out, picture.height);
    put16(out, 1);
    put16(out, picture.bits);
    put32(out, 0);  // no compression
    put32(out, static_cast<uint32_t>(image));
    put32(out, 2835);  // 72 dpi
    put32(out, 2835);
    put32(out, table ? 256 : 0);
    put32(out, 0);
    for (uint32_t i = 0; i < table / 4; ++i) {
        // The palette holds red, green, blue triples; each BMP entry is blue, green, red and a
        // zero byte.
        out.push_back(picture.palette[i * 3 + 2]);
        out.push_back(picture.palette[i * 3 + 1]);
        out.push_back(picture.palette[i * 3]);
        out.push_back(0);
    }
    const size_t start = out.size();
    // Filling with zeros first leaves the padding after each row zero.
    out.resize(total, 0);
    for (uint32_t y = 0; y < picture.height; ++y) {
        // File row y comes from source row height - 1 - y, so the bottom row is written first.
        const uint8_t* src = picture.pixels.data() + size_t{picture.height - 1 - y} * row_bytes;
        std::memcpy(out.data() + start + size_t{y} * stride, src, row_bytes);
    }
    return true;
}

Picture to_bgr(const Picture& picture) {
    // A 24-bit picture is returned as a copy; an 8-bit one is expanded by looking up each index in
    // the palette and storing its three bytes in reverse order.
    if (picture.bits == 24) return picture;
    Picture rgb;
    rgb.width = picture.width;
    rgb.height = picture.height;
    rgb.bits = 24;
    rgb.pixels.resize(size_t{picture.width} * picture.height * 3);
    uint8_t* d = rgb.pixels.data();
    for (const uint8_t index : picture.pixels) {
        *d++ = picture.palette[index * 3 + 2];
        *d++ = picture.palette[index * 3 + 1];
        *d++ = picture.palette[index * 3];
    }
    return rgb;
}

}  // namespace fw::still
