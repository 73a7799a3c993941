// Windows and OS/2 bitmaps: 1, 4 and 8 bits with a palette (plain, RLE8,
// RLE4), 16 and 32 bits with bit fields, 24 bits. Rows are stored bottom-up
// unless the height is negative; each row is padded to four bytes.
#include <bit>

#include "byte_reader.h"
#include "still_codec.h"

namespace fw::still {

namespace {

// The values of the header's compression field; 6 is decoded in the same way as 3.
enum Compression : uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6 };

struct Header {
    Info info;
    bool top_down = false;
    uint32_t compression = kRgb;
    uint32_t data_offset = 0;
    uint32_t masks[3] = {};
    std::array<uint8_t, 768> palette{};
};

Status parse(std::span<const uint8_t> file, Header& h) {
    ByteReader r(file);
    // The 8 bytes skipped are the file size and the reserved words.
    if (r.u8() != 'B' || r.u8() != 'M') return IMAGEKIT_BAD_FORMAT;
    r.skip(8);
    h.data_offset = r.u32();
    const uint32_t header_size = r.u32();
    int64_t width = 0, height = 0;
    uint32_t planes = 0, used = 0;
    // The 12-byte OS/2 header has a 16-bit unsigned width and a signed 16-bit height.
    if (header_size == 12) {
        width = r.u16();
        height = static_cast<int16_t>(r.u16());
        planes = r.u16();
        h.info.bits = r.u16();
    } else if (header_size >= 40 && header_size <= 124) {
        width = r.s32();
        height = r.s32();
        planes = r.u16();
        h.info.bits = r.u16();
        h.compression = r.u32();
        // This skips the image size and the two resolutions; after the colours-used count come the
        // 4 bytes of important colours.
        r.skip(12);
        used = r.u32();
        r.skip(4);
        if (header_size >= 52 || h.compression == kBitFields || h.compression == kAlphaBitFields) {
            // Masks follow a 40-byte header, or are part of a longer one.
            for (uint32_t& m : h.masks) m = r.u32();
        }
    } else {
        return IMAGEKIT_BAD_FORMAT;
    }
    // A header cut short shows up here through r.ok().
    if (!r.ok() || planes != 1) return IMAGEKIT_BAD_FORMAT;
    h.top_down = height < 0;
    // Height is 64 bits, so negating the smallest 32-bit value cannot overflow.
    if (height < 0) height = -height;
    if (width <= 0 || height <= 0) return IMAGEKIT_BAD_FORMAT;
    h.info.width = static_cast<uint32_t>(std::min<int64_t>(width, UINT32_MAX));
    h.info.height = static_cast<uint32_t>(std::min<int64_t>(height, UINT32_MAX));
    h.info.samples = h.info.bits > 8 ? 3 : 1;
    const uint32_t bits = h.info.bits;
    const bool paletted = bits == 1 || bits == 4 || bits == 8;
    const bool valid =
        (h.compression == kRgb && (paletted || bits == 16 || bits == 24 || bits == 32)) ||
        (h.compression == kRle8 && bits == 8) || (h.compression == kRle4 && bits == 4) ||
        ((h.compression == kBitFields || h.compression == kAlphaBitFields) && (bits == 16 || bits == 32));
    if (!valid) return IMAGEKIT_UNSUPPORTED;
    // Plain 16 and 32 bits use the default 5-5-5 and 8-8-8 masks.
    if (h.compression == kRgb && bits == 16) {
        h.masks[0] = 0x7C00, h.masks[1] = 0x03E0, h.masks[2] = 0x001F;
    } else if (h.compression == kRgb && bits == 32) {
        h.masks[0] = 0xFF0000, h.masks[1] = 0xFF00, h.masks[2] = 0xFF;
    }
    if (paletted) {
        const uint32_t max_colours = 1u << bits;
        // A count of 0, or one larger than the format allows, means the full table: a 4-bit file
        // that gives 20 uses 16.
        h.info.colours = used == 0 || used > max_colours ? max_colours : used;
        // The palette follows the 14-byte file header and the info header.
        size_t at = 14 + header_size;
        if (header_size == 40 && (h.compression == kBitFields || h.compression == kAlphaBitFields)) at += 12;
        // OS/2 entries are 3 bytes long; Windows entries have a fourth, unused byte.
        const size_t entry = header_size == 12 ? 3 : 4;
        ByteReader p(file, at);
        for (uint32_t i = 0; i < h.info.colours; ++i) {
            const uint32_t b = p.u8(), g = p.u8(), rr = p.u8();
            p.skip(entry - 3);
            if (!p.ok()) {
                h.info.colours = i;  // a short palette: the rest stays black
                break;
            }
            // Entries are stored blue, green, red and kept as red, green, blue.
            h.palette[i * 3] = static_cast<uint8_t>(rr);
            h.palette[i * 3 + 1] = static_cast<uint8_t>(g);
            h.palette[i * 3 + 2] = static_cast<uint8_t>(b);
        }
    }
    return IMAGEKIT_OK;
}

// One component through its mask, as 8 bits (narrow fields are shifted up,
// low bits 0; wide ones keep their top 8 bits).
struct Field {
    uint32_t mask = 0, shift = 0, width = 0;
    // Mask 0x03E0 gives shift 5 and width 5; mask 0xFF0000 gives shift 16 and width 8.
    explicit Field(uint32_t m) : mask(m) {
        if (m) {
            shift = static_cast<uint32_t>(std::countr_zero(m));
            width = static_cast<uint32_t>(std::popcount(m >> shift));
        }
    }
    uint8_t operator()(uint32_t v) const {
        if (!width) return 0;
        const uint32_t c = (v & mask) >> shift;
        // A 5-bit value of 31 becomes 31 << 3 = 248.
        return static_cast<uint8_t>(width >= 8 ? c >> (width - 8) : c << (8 - width));
    }
};

uint8_t* row_of(Picture& p, const Header& h, uint32_t stored_row) {
    // Bottom-up files store the last picture row first.
    const uint32_t y = h.top_down ? stored_row : p.height - 1 - stored_row;
    return &p.pixels[size_t{y} * p.width * (p.bits / 8)];
}

Status decode_plain(std::span<const uint8_t> file, const Header& h, Picture& p) {
    const uint32_t bits = h.info.bits;
    // Each row is padded to 4 bytes: width 3 at 24 bits is 72 bits, so (72 + 31) / 32 × 4 = 12
    // bytes.
    const size_t stride = (size_t{p.width} * bits + 31) / 32 * 4;
    // An offset past the end of the file is a format error.
    if (h.data_offset > file.size()) return IMAGEKIT_BAD_FORMAT;
    const std::span<const uint8_t> data = file.subspan(h.data_offset);
    // A file cut short keeps the rows it has; the rest stays black.
    const uint32_t rows = static_cast<uint32_t>(std::min<size_t>(p.height, data.size() / stride));
    const Field red(h.masks[0]), green(h.masks[1]), blue(h.masks[2]);
    for (uint32_t r = 0; r < rows; ++r) {
        const uint8_t* in = &data[size_t{r} * stride];
        uint8_t* out = row_of(p, h, r);
        switch (bits) {
            case 1:
            case 4:
                for (uint32_t x = 0; x < p.width; ++x) {
                    const uint32_t bit = x * bits;
                    // The first pixel is in the high bits: at 4 bits, pixel 1 is the low nibble of
                    // byte 0, shifted by 8 − 4 − 4 = 0.
                    out[x] = static_cast<uint8_t>((in[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1));
                }
                break;
            case 8:
                std::copy_n(in, p.width, out);
                break;
            case 24:
                // 24-bit rows are copied as stored, blue first; the bit-field branch writes blue,
                // green, red too, so 24-bit output is always in that order.
                std::copy_n(in, size_t{p.width} * 3, out);
                break;
            default:
                for (uint32_t x = 0; x < p.width; ++x) {
                    const uint32_t v = bits == 16 ? in[x * 2] | (in[x * 2 + 1] << 8)
                                                  : in[x * 4] | (in[x * 4 + 1] << 8) | (in[x * 4 + 2] << 16) |
                                                        (uint32_t{in[x * 4 + 3]} << 24);
                    out[x * 3] = blue(v), out[x * 3 + 1] = green(v), out[x * 3 + 2] = red(v);
                }
        }
    }
    return IMAGEKIT_OK;
}

// RLE8 and RLE4: runs, end of line, end of picture, delta moves and absolute
// runs (padded to two bytes). Pixels that land outside the picture are dropped.
Status decode_rle(std::span<const uint8_t> file, const Header& h, Picture& p) {
    const bool four = h.compression == kRle4;
    ByteReader r(file, h.data_offset);
    uint32_t x = 0, row = 0;
    auto put = [&](uint32_t value) {
        if (x < p.width && row < p.height) row_of(p, h, row)[x] = static_cast<uint8_t>(value);
        ++x;
    };
    // A code needs two bytes; decoding also stops once every row has been passed.
    while (r.left() >= 2 && row < p.height) {
        const uint32_t count = r.u8(), value = r.u8();
        if (count > 0) {
            // RLE4 runs alternate the high and low nibble of the value, starting with the high
            // one.
            for (uint32_t i = 0; i < count; ++i) put(four ? (i & 1 ? value & 15 : value >> 4) : value);
            continue;
        }
        // Escape codes: 0 is end of line, 1 is end of picture, 2 is a move right and down, and 3
        // or more is an absolute run of that many pixels.
        if (value == 0) {
            x = 0, ++row;
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            x += r.u8();
            row += r.u8();
        } else {
            // RLE4 packs two pixels per byte: 5 pixels take 3 bytes, an odd count, so one pad byte
            // is skipped.
            const uint32_t bytes = four ? (value + 1) / 2 : value;
            uint32_t b = 0;
            for (uint32_t i = 0; i < value; ++i) {
                if (!four) {
                    put(r.u8());
                    continue;
                }
                if (!(i & 1)) b = r.u8();
                put(i & 1 ? b & 15 : b >> 4);
            }
            if (bytes & 1) r.skip(1);
        }
        // Data cut short ends decoding, with the pixels drawn so far kept and OK returned.
        if (!r.ok()) break;
    }
    return IMAGEKIT_OK;
}

}  // namespace

Status bmp_info(std::span<const uint8_t> file, Info& info) {
    Header h;
    const Status s = parse(file, h);
    // info is filled even when parsing fails, with whatever parse had set.
    info = h.info;
    return s;
}

Status bmp_decode(std::span<const uint8_t> file, Picture& p) {
    Header h;
    if (const Status s = parse(file, h); s != IMAGEKIT_OK) return s;
    // The size is checked before the pixel buffer is allocated.
    if (!size_allowed(h.info.width, h.info.height)) return IMAGEKIT_TOO_LARGE;
    p.width = h.info.width;
    p.height = h.info.height;
    // Palette pictures are delivered as 8 bits per pixel, all others as 24.
    p.bits = h.info.bits <= 8 ? 8 : 24;
    p.palette = h.palette;
    // The colour count is the full table for the depth: a 4-bit file gives 16 whatever its used
    // count. Entries the file did not give stay black.
    p.colours = h.info.bits <= 8 ? 1u << h.info.bits : 0;
    if (!allocate(p)) return IMAGEKIT_NO_MEMORY;
    return h.compression == kRle8 || h.compression == kRle4 ? decode_rle(file, h, p)
                                                            : decode_plain(file, h, p);
}

}  // namespace fw::still
