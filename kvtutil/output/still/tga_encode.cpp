// Targa as written: type 10 (run-length coded true colour), 24 bits, rows top
// row first (descriptor bit 5).
#include "still_encode.h"

namespace fw::still {

namespace {

bool same(const uint8_t* a, const uint8_t* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

// Packets never cross a row: a run of 2..128 equal pixels is (0x80 | n - 1,
// pixel); other pixels go in raw packets of up to 128 (n - 1, pixels).
void encode_row(const uint8_t* row, uint32_t width, Bytes& out) {
    uint32_t x = 0;
    while (x < width) {
        uint32_t run = 1;
        while (x + run < width && run < 128 && same(row + 3 * x, row + 3 * (x + run))) ++run;
        if (run > 1) {
            out.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
            out.insert(out.end(), row + 3 * x, row + 3 * x + 3);
            x += run;
            continue;
        }
        uint32_t n = 1;
        while (x + n < width && n < 128 &&
               !(x + n + 1 < width && same(row + 3 * (x + n), row + 3 * (x + n + 1))))
            ++n;
        out.push_back(static_cast<uint8_t>(n - 1));
        out.insert(out.end(), row + 3 * x, row + 3 * (x + n));
        x += n;
    }
}

}  // namespace

bool tga_encode(const Picture& source, Bytes& out) {
    if (source.width > 0xFFFF || source.height > 0xFFFF) return false;
    const Picture picture = to_bgr(source);
    out.assign(18, 0);
    out[2] = 10;
    out[12] = static_cast<uint8_t>(picture.width);
    out[13] = static_cast<uint8_t>(picture.width >> 8);
    out[14] = static_cast<uint8_t>(picture.height);
    out[15] = static_cast<uint8_t>(picture.height >> 8);
    out[16] = 24;
    out[17] = 0x20;
    for (uint32_t y = 0; y < picture.height; ++y)
        encode_row(picture.pixels.data() + size_t{y} * picture.width * 3, picture.width, out);
    return true;
}

}  // namespace fw::still
