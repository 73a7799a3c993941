// PCX as written: version 5, one 8-bit plane, run-length coded rows of even
// length, the 256-entry palette after the marker byte 12 at the end.
#include "still_encode.h"

namespace fw::still {

namespace {

// Runs of up to 63 equal bytes become (0xC0 | count, byte); single bytes below
// 0xC0 stand for themselves.
void encode_row(const uint8_t* row, uint32_t length, Bytes& out) {
    uint32_t x = 0;
    while (x < length) {
        const uint8_t v = row[x];
        uint32_t run = 1;
        while (x + run < length && run < 63 && row[x + run] == v) ++run;
        if (run > 1 || v >= 0xC0) out.push_back(static_cast<uint8_t>(0xC0 | run));
        out.push_back(v);
        x += run;
    }
}

}  // namespace

bool pcx_encode(const Picture& picture, Bytes& out) {
    if (picture.bits != 8 || picture.width == 0 || picture.width > 0xFFFF || picture.height > 0xFFFF)
        return false;
    const uint32_t line = (picture.width + 1) & ~1u;
    out.assign(128, 0);
    out[0] = 10;
    out[1] = 5;
    out[2] = 1;
    out[3] = 8;
    out[8] = static_cast<uint8_t>(picture.width - 1);
    out[9] = static_cast<uint8_t>((picture.width - 1) >> 8);
    out[10] = static_cast<uint8_t>(picture.height - 1);
    out[11] = static_cast<uint8_t>((picture.height - 1) >> 8);
    out[12] = 72;
    out[14] = 72;
    out[65] = 1;
    out[66] = static_cast<uint8_t>(line);
    out[67] = static_cast<uint8_t>(line >> 8);
    out[68] = 1;
    Bytes row(line, 0);
    for (uint32_t y = 0; y < picture.height; ++y) {
        const uint8_t* src = picture.pixels.data() + size_t{y} * picture.width;
        std::copy(src, src + picture.width, row.begin());
        encode_row(row.data(), line, out);
    }
    out.push_back(12);
    out.insert(out.end(), picture.palette.begin(), picture.palette.end());
    return true;
}

}  // namespace fw::still
