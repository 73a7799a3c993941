// The TIFF encoder's adapter over libtiff: LZW-compressed palette or RGB
// strips, written into memory through libtiff's client procedures.
#include <tiffio.h>

#include <algorithm>
#include <cstring>

#include "still_encode.h"

namespace fw::still {

namespace {

// State for libtiff's client procedures: the Bytes being built and the current position in it,
// which a seek may move past the end.
struct Memory {
    Bytes* bytes;
    uint64_t at = 0;
};

tmsize_t mem_read(thandle_t h, void* data, tmsize_t size) {
    auto* m = static_cast<Memory*>(h);
    // Reads only bytes that exist; at or past the end it copies nothing and returns 0.
    const uint64_t n = std::min<uint64_t>(size, m->at < m->bytes->size() ? m->bytes->size() - m->at : 0);
    std::memcpy(data, m->bytes->data() + m->at, n);
    m->at += n;
    return static_cast<tmsize_t>(n);
}
tmsize_t mem_write(thandle_t h, void* data, tmsize_t size) {
    auto* m = static_cast<Memory*>(h);
    // Writing past the end grows the buffer, and resize fills any gap left by a forward seek with
    // zeros.
    if (m->at + size > m->bytes->size()) m->bytes->resize(m->at + size);
    std::memcpy(m->bytes->data() + m->at, data, size);
    m->at += size;
    return size;
}
toff_t mem_seek(thandle_t h, toff_t offset, int whence) {
    auto* m = static_cast<Memory*>(h);
    const uint64_t base = whence == SEEK_CUR ? m->at : whence == SEEK_END ? m->bytes->size() : 0;
    // The new position counts from the start, the current position or the end, as whence selects.
    m->at = base + offset;
    return m->at;
}
int mem_close(thandle_t) { return 0; }
toff_t mem_size(thandle_t h) { return static_cast<Memory*>(h)->bytes->size(); }
// Returns 0, so libtiff gets no mapped view of the buffer.
int mem_map(thandle_t, void**, toff_t*) { return 0; }
void mem_unmap(thandle_t, void*, toff_t) {}

void quiet(const char*, const char*, va_list) {}

}  // namespace

bool tiff_encode(const Picture& picture, Bytes& out) {
    out.clear();
    Memory memory{&out};
    // These handlers are process-wide in libtiff, so from here on its messages are dropped for
    // every TIFF use, not only this one.
    TIFFSetErrorHandler(quiet);
    TIFFSetWarningHandler(quiet);
    TIFF* tiff = TIFFClientOpen("output", "w", &memory, mem_read, mem_write, mem_seek, mem_close, mem_size,
                                mem_map, mem_unmap);
    if (!tiff) return false;
    const bool palette = picture.bits == 8;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, picture.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, picture.height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, palette ? 1 : 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, palette ? PHOTOMETRIC_PALETTE : PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    // TIFFDefaultStripSize works from the scanline size, so it has to come after the width, bit
    // and sample fields it depends on.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
    std::vector<uint16_t> map(768);
    if (palette) {
        // TIFF colour maps hold 16-bit levels: 8-bit level v becomes v * 257.
        for (int i = 0; i < 256; ++i)
            for (int c = 0; c < 3; ++c)
                map[c * 256 + i] = static_cast<uint16_t>(picture.palette[i * 3 + c] * 257);
        // The map holds all 256 red levels, then all green, then all blue, as the three pointers
        // passed show.
        TIFFSetField(tiff, TIFFTAG_COLORMAP, map.data(), map.data() + 256, map.data() + 512);
    }
    const size_t row_bytes = size_t{picture.width} * picture.bits / 8;
    std::vector<uint8_t> row(row_bytes);
    bool ok = true;
    for (uint32_t y = 0; ok && y < picture.height; ++y) {
        // Each row is copied first because the 24-bit case reorders its bytes in place and the
        // picture is const.
        std::memcpy(row.data(), picture.pixels.data() + y * row_bytes, row_bytes);
        if (!palette)
            for (size_t i = 0; i + 2 < row_bytes; i += 3) std::swap(row[i], row[i + 2]);
        // Scanlines go out in increasing order, and the loop stops at the first failed write.
        ok = TIFFWriteScanline(tiff, row.data(), y, 0) == 1;
    }
    // Closing flushes the remaining data through mem_write into out.
    TIFFClose(tiff);
    return ok;
}

}  // namespace fw::still
