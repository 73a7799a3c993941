// Truevision Targa: colour-mapped (1, 9), true-colour (2, 10) and grey (3, 11)
// pictures, plain or run-length coded. An 18-byte header, the picture's ID, the
// colour map, then the pixels, bottom row first unless bit 5 of the descriptor
// says top first (bit 4: right to left). The low four descriptor bits count the
// alpha bits of a pixel.
#include "byte_reader.h"
#include "still_codec.h"

namespace fw::still {

namespace {

// Holds the fields parsed from the 18-byte header and the two offsets derived from them. type
// keeps the raw image type; base_type() strips the run-length flag.
struct Header {
    Info info;
    uint32_t type = 0;
    uint32_t map_first = 0, map_length = 0, map_bits = 0;
    uint32_t descriptor = 0;
    size_t map_offset = 0, data_offset = 0;
};

// Types 9, 10 and 11 are the run-length forms. Masking with 7 maps them onto 1, 2 and 3; for
// example 10 & 7 = 2.
bool rle(const Header& h) { return h.type >= 9; }
uint32_t base_type(const Header& h) { return h.type & 7; }

// Fails with BAD_FORMAT for a short header, a map type above 1, an unknown type or a colour map
// running past the file. Fails with UNSUPPORTED for pixel or map sizes that unpack cannot handle.
Status parse(std::span<const uint8_t> file, Header& h) {
    ByteReader r(file);
    const uint32_t id_length = r.u8(), map_type = r.u8();
    h.type = r.u8();
    h.map_first = r.u16();
    h.map_length = r.u16();
    h.map_bits = r.u8();
    r.skip(4);
    h.info.width = r.u16();
    h.info.height = r.u16();
    h.info.bits = r.u8();
    h.descriptor = r.u8();
    if (!r.ok() || map_type > 1) return IMAGEKIT_BAD_FORMAT;
    h.info.attribute_bits = h.descriptor & 15;
    const uint32_t bits = h.info.bits;
    const uint32_t type = base_type(h);
    const bool known =
        h.type == 1 || h.type == 2 || h.type == 3 || h.type == 9 || h.type == 10 || h.type == 11;
    if (!known) return IMAGEKIT_BAD_FORMAT;
    if ((type == 1 && (bits != 8 || map_type != 1)) ||
        (type == 2 && bits != 15 && bits != 16 && bits != 24 && bits != 32) ||
        (type == 3 && bits != 8 && bits != 16))
        return IMAGEKIT_UNSUPPORTED;
    if (map_type == 1 && h.map_bits != 15 && h.map_bits != 16 && h.map_bits != 24 && h.map_bits != 32)
        return IMAGEKIT_UNSUPPORTED;
    // The ID follows the 18 header bytes and the map follows the ID, each map entry taking whole
    // bytes. With a 5-byte ID and 256 24-bit entries, the map starts at 23 and the pixels at 23 +
    // 768 = 791.
    h.map_offset = 18 + id_length;
    h.data_offset = h.map_offset + (map_type ? size_t{h.map_length} * ((h.map_bits + 7) / 8) : 0);
    if (h.data_offset > file.size()) return IMAGEKIT_BAD_FORMAT;
    // True colour counts four samples when the pixel is 32 bits or the descriptor names any alpha
    // bits. 16-bit grey counts as grey plus alpha.
    h.info.samples = type == 2                 ? (bits == 32 || h.info.attribute_bits ? 4 : 3)
                     : type == 3 && bits == 16 ? 2
                                               : 1;
    // The palette reaches map_first + map_length entries, capped at 256: first 10 with length 20
    // gives 30.
    h.info.colours = type == 1 ? std::min<uint32_t>(h.map_length + h.map_first, 256) : 0;
    return IMAGEKIT_OK;
}

// One stored pixel or map entry of `bits` bits to blue, green, red, alpha.
void unpack(const uint8_t* in, uint32_t bits, uint8_t out[4]) {
    // 15- and 16-bit values are little-endian with five bits per channel, blue lowest. Each
    // channel is shifted up three, so 31 becomes 248; 0x7FFF gives 248, 248, 248 with alpha 0
    // because bit 15 is clear.
    if (bits == 15 || bits == 16) {
        const uint32_t v = in[0] | (in[1] << 8);
        out[0] = static_cast<uint8_t>((v & 31) << 3);
        out[1] = static_cast<uint8_t>(((v >> 5) & 31) << 3);
        out[2] = static_cast<uint8_t>(((v >> 10) & 31) << 3);
        out[3] = (v & 0x8000) ? 255 : 0;
    } else {
        out[0] = in[0], out[1] = in[1], out[2] = in[2];
        // 24-bit values get opaque alpha.
        out[3] = bits == 32 ? in[3] : 255;
    }
}

}  // namespace

// The parsed fields are copied out even when parsing fails, so info may be partly filled alongside
// an error status.
Status tga_info(std::span<const uint8_t> file, Info& info) {
    Header h;
    const Status s = parse(file, h);
    info = h.info;
    return s;
}

Status tga_decode(std::span<const uint8_t> file, Picture& p) {
    Header h;
    if (const Status s = parse(file, h); s != IMAGEKIT_OK) return s;
    if (!size_allowed(h.info.width, h.info.height)) return IMAGEKIT_TOO_LARGE;
    const uint32_t type = base_type(h);
    const uint32_t in_bytes = (h.info.bits + 7) / 8;
    // Only 32-bit true colour that declares all 8 alpha bits keeps alpha. Any other true colour
    // comes out 24-bit, and copy_n below then drops unpack's fourth byte.
    const bool alpha = type == 2 && h.info.bits == 32 && h.info.attribute_bits == 8;
    p.width = h.info.width;
    p.height = h.info.height;
    // 16-bit grey becomes 32-bit with the grey copied to three channels. Other grey and
    // colour-mapped pictures stay as 8-bit indices.
    p.bits = type == 2 ? (alpha ? 32 : 24) : (type == 3 && h.info.bits == 16 ? 32 : 8);
    if (!allocate(p)) return IMAGEKIT_NO_MEMORY;
    if (type == 1) {
        const uint32_t entry = (h.map_bits + 7) / 8;
        // Entries land from map_first onward and stop before passing entry 255 or the file's end.
        // unpack's blue-green-red is swapped into the palette's red-green-blue.
        for (uint32_t i = 0; i < h.map_length && h.map_first + i < 256; ++i) {
            uint8_t c[4] = {};
            const size_t at = h.map_offset + size_t{i} * entry;
            if (at + entry > file.size()) break;
            unpack(&file[at], h.map_bits, c);
            uint8_t* e = &p.palette[(h.map_first + i) * 3];
            e[0] = c[2], e[1] = c[1], e[2] = c[0];
        }
        p.colours = h.info.colours;
    } else if (type == 3 && p.bits == 8) {
        // 8-bit grey gets an identity ramp, so each stored level is its own index.
        for (uint32_t i = 0; i < 256; ++i) p.palette[i * 3] = p.palette[i * 3 + 1] = p.palette[i * 3 + 2] = i;
        p.colours = 256;
    }
    const size_t out_bytes = p.bits / 8;
    const bool top_first = h.descriptor & 0x20, right_to_left = h.descriptor & 0x10;
    uint32_t run = 0;  // pixels left in the current packet
    bool repeat = false;
    uint8_t pixel[4] = {};
    const std::span<const uint8_t> data = file.subspan(h.data_offset);
    size_t pos = 0;
    uint32_t col = 0, row = 0;
    uint8_t* out = nullptr;
    auto row_start = [&] {
        // Bottom-first files fill upward from the last output row: row 0 goes to y = height - 1.
        const uint32_t y = top_first ? row : p.height - 1 - row;
        out = &p.pixels[size_t{y} * p.width * out_bytes];
    };
    row_start();
    // Runs may cross rows; a file cut short leaves the rest black.
    while (row < p.height) {
        // A packet byte starts each run. Its low seven bits hold the count less one and its top
        // bit marks a repeat, so 0x83 repeats the next pixel 4 times and 0x02 is followed by 3
        // literal pixels.
        if (rle(h) && run == 0) {
            if (pos >= data.size()) break;
            const uint32_t packet = data[pos++];
            run = (packet & 127) + 1;
            repeat = packet & 128;
            if (repeat) {
                if (data.size() - pos < in_bytes) break;
                std::copy_n(&data[pos], in_bytes, pixel);
                pos += in_bytes;
            }
        }
        // Unpacked files and literal packets read a fresh pixel for every output pixel. Repeat
        // packets reuse the one read with the packet.
        if (!rle(h) || !repeat) {
            if (data.size() - pos < in_bytes) break;
            std::copy_n(&data[pos], in_bytes, pixel);
            pos += in_bytes;
        }
        // In unpacked files run stays 0, so the packet branch above is never entered.
        if (run) --run;
        const uint32_t x = right_to_left ? p.width - 1 - col : col;
        uint8_t* o = out + size_t{x} * out_bytes;
        if (type == 2) {
            uint8_t c[4];
            unpack(pixel, h.info.bits, c);
            std::copy_n(c, out_bytes, o);
        } else if (p.bits == 32) {  // grey with alpha
            o[0] = o[1] = o[2] = pixel[0];
            o[3] = pixel[1];
        } else {
            // Index and 8-bit grey pixels store their first byte unchanged.
            o[0] = pixel[0];
        }
        // Finishing a row re-points out; after the last row the loop ends without reading more
        // data.
        if (++col == p.width) {
            col = 0;
            if (++row < p.height) row_start();
        }
    }
    return IMAGEKIT_OK;
}

}  // namespace fw::still
