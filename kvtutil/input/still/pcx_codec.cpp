// ZSoft PCX: a 128-byte header, then run-length coded scan lines (planes x
// bytes per line each). 8 bits in one plane index a 256-colour palette stored
// at the end of the file after the byte 12; 8 bits in 3 or 4 planes are red,
// green, blue (and alpha, which is not used); 1, 2 or 4 bits in up to four
// planes index the 16-colour palette of the header.
#include "byte_reader.h"
#include "still_codec.h"

namespace fw::still {

namespace {

struct Header {
    Info info;
    uint32_t bits_per_plane = 0, planes = 0, bytes_per_line = 0;
};

Status parse(std::span<const uint8_t> file, Header& h) {
    ByteReader r(file);
    const uint32_t maker = r.u8(), version = r.u8(), encoding = r.u8();
    h.bits_per_plane = r.u8();
    const uint32_t x0 = r.u16(), y0 = r.u16(), x1 = r.u16(), y1 = r.u16();
    r.seek(65);
    h.planes = r.u8();
    h.bytes_per_line = r.u16();
    if (!r.ok() || file.size() < 128 || maker != 10 || version > 5 || encoding > 1 || x1 < x0 || y1 < y0)
        return IMAGEKIT_BAD_FORMAT;
    h.info.width = x1 - x0 + 1;
    h.info.height = y1 - y0 + 1;
    h.info.bits = h.bits_per_plane * h.planes;
    h.info.samples = h.planes;
    const bool packed = h.planes == 1 && (h.bits_per_plane == 1 || h.bits_per_plane == 2 ||
                                          h.bits_per_plane == 4 || h.bits_per_plane == 8);
    const bool planar = h.bits_per_plane == 1 && h.planes >= 2 && h.planes <= 4;
    const bool rgb = h.bits_per_plane == 8 && (h.planes == 3 || h.planes == 4);
    if (!packed && !planar && !rgb) return IMAGEKIT_UNSUPPORTED;
    if (uint64_t{h.bytes_per_line} * 8 < uint64_t{h.info.width} * h.bits_per_plane)
        return IMAGEKIT_BAD_FORMAT;
    h.info.colours = h.info.bits <= 8 ? 1u << h.info.bits : 0;
    return IMAGEKIT_OK;
}

void read_palette(std::span<const uint8_t> file, const Header& h, Picture& p) {
    if (h.info.bits == 8) {
        if (file.size() >= 128 + 769 && file[file.size() - 769] == 12) {
            std::copy_n(file.end() - 768, 768, p.palette.begin());
        } else {
            for (uint32_t i = 0; i < 256; ++i)
                p.palette[i * 3] = p.palette[i * 3 + 1] = p.palette[i * 3 + 2] = i;
        }
    } else if (h.info.bits == 1) {
        // Black and white, whatever the header says (most writers leave it empty).
        p.palette[3] = p.palette[4] = p.palette[5] = 255;
    } else {
        std::copy_n(file.begin() + 16, 48, p.palette.begin());
    }
}

// Bytes of the scan lines, runs expanded. Runs may cross scan lines; past the
// end of the data the bytes are 0, so a file cut short leaves the rest black.
class RunReader {
public:
    RunReader(std::span<const uint8_t> data, bool rle) : data_(data), rle_(rle) {}
    uint8_t next() {
        while (run_ == 0) {
            if (pos_ >= data_.size()) return 0;
            const uint8_t b = data_[pos_++];
            if (!rle_ || b < 0xC0) return b;
            run_ = b & 0x3Fu;
            value_ = pos_ < data_.size() ? data_[pos_++] : 0;
        }
        --run_;
        return value_;
    }

private:
    std::span<const uint8_t> data_;
    bool rle_;
    size_t pos_ = 0;
    uint32_t run_ = 0;
    uint8_t value_ = 0;
};

}  // namespace

Status pcx_info(std::span<const uint8_t> file, Info& info) {
    Header h;
    const Status s = parse(file, h);
    info = h.info;
    return s;
}

Status pcx_decode(std::span<const uint8_t> file, Picture& p) {
    Header h;
    if (const Status s = parse(file, h); s != IMAGEKIT_OK) return s;
    if (!size_allowed(h.info.width, h.info.height)) return IMAGEKIT_TOO_LARGE;
    p.width = h.info.width;
    p.height = h.info.height;
    p.bits = h.info.bits <= 8 ? 8 : 24;
    p.colours = h.info.colours;
    if (!allocate(p)) return IMAGEKIT_NO_MEMORY;
    read_palette(file, h, p);
    const bool rle = file[2] == 1;
    // The palette at the end is not picture data.
    const size_t data_end = h.info.bits == 8 && file.size() >= 128 + 769 && file[file.size() - 769] == 12
                                ? file.size() - 769
                                : file.size();
    RunReader in(file.subspan(128, data_end - 128), rle);
    std::vector<uint8_t> line(size_t{h.planes} * h.bytes_per_line);
    const uint32_t bpp = h.bits_per_plane;
    for (uint32_t y = 0; y < p.height; ++y) {
        for (uint8_t& b : line) b = in.next();
        uint8_t* out = &p.pixels[size_t{y} * p.width * (p.bits / 8)];
        if (h.planes == 1) {
            for (uint32_t x = 0; x < p.width; ++x) {
                const uint32_t bit = x * bpp;
                out[x] = static_cast<uint8_t>((line[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1));
            }
        } else if (bpp == 1) {
            for (uint32_t x = 0; x < p.width; ++x) {
                uint32_t v = 0;
                for (uint32_t k = 0; k < h.planes; ++k)
                    v |= ((line[k * h.bytes_per_line + x / 8] >> (7 - x % 8)) & 1u) << k;
                out[x] = static_cast<uint8_t>(v);
            }
        } else {
            const uint8_t* red = line.data();
            const uint8_t* green = red + h.bytes_per_line;
            const uint8_t* blue = green + h.bytes_per_line;
            for (uint32_t x = 0; x < p.width; ++x)
                out[x * 3] = blue[x], out[x * 3 + 1] = green[x], out[x * 3 + 2] = red[x];
        }
    }
    return IMAGEKIT_OK;
}

}  // namespace fw::still
