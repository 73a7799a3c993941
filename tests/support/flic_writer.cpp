/*
 * Builds FLI or FLC files as bytes. flic_bytes fills a 128-byte header, then appends each frame as
 * a 16-byte frame header followed by its chunks, each a 6-byte header plus the caller's data. It
 * patches the frame and file sizes once their contents are known. The builders produce the chunk
 * payloads, and write_flic saves the result of flic_bytes.
 */
#include "flic_writer.h"

#include <fstream>

namespace fwtest {

namespace {

void put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
void set16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void set32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    set16(b, at, v & 0xFFFF);
    set16(b, at + 2, v >> 16);
}

// Appends n bytes (written out so that GCC's overread check sees the bounds).
void append(std::vector<uint8_t>& b, const uint8_t* p, size_t n) {
    const size_t at = b.size();
    b.resize(at + n);
    for (size_t i = 0; i < n; ++i) b[at + i] = p[i];
}

}  // namespace

std::vector<uint8_t> flic_bytes(const FlicFile& f) {
    std::vector<uint8_t> b(128, 0);
    set16(b, 4, f.fli ? 0xAF11 : 0xAF12);
    set16(b, 6, static_cast<uint32_t>(f.frames.size()));
    set16(b, 8, f.width);
    set16(b, 10, f.height);
    set16(b, 12, f.depth);
    // FLI stores speed in 16 bits. FLC stores it in 32 bits and adds creator at 26 and the first
    // frame's offset, 128, at 80.
    if (f.fli) {
        set16(b, 16, f.speed);
    } else {
        set32(b, 16, f.speed);
        set32(b, 26, static_cast<uint32_t>(f.creator));
        set32(b, 80, 128);
    }
    for (const auto& frame : f.frames) {
        // The frame size is a placeholder until its chunks are written; the resize pads the frame
        // header to 16 bytes with zeros.
        const size_t start = b.size();
        put32(b, 0);
        put16(b, 0xF1FA);
        put16(b, static_cast<uint32_t>(frame.size()));
        b.resize(start + 16, 0);
        for (const FlicChunk& c : frame) {
            // Chunk sizes include their 6-byte header, and odd lengths get no padding.
            put32(b, static_cast<uint32_t>(c.data.size() + 6));
            put16(b, c.type);
            append(b, c.data.data(), c.data.size());
        }
        set32(b, start, static_cast<uint32_t>(b.size() - start));
    }
    set32(b, 0, static_cast<uint32_t>(b.size()));
    return b;
}

void write_flic(const std::string& path, const FlicFile& f) {
    const auto b = flic_bytes(f);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

FlicChunk flic_colours(bool six_bit, uint8_t first, const std::vector<uint8_t>& rgb) {
    // Type 11 is the 64-level colour chunk and 4 the 256-level one. One packet skips first entries
    // and then sets rgb.size()/3 of them; 256 triplets wrap the count byte to 0.
    FlicChunk c{static_cast<uint16_t>(six_bit ? 11 : 4), {}};
    put16(c.data, 1);
    c.data.push_back(first);
    c.data.push_back(static_cast<uint8_t>(rgb.size() / 3));
    append(c.data, rgb.data(), rgb.size());
    return c;
}

FlicChunk flic_copy(const std::vector<uint8_t>& pixels) { return {16, pixels}; }

FlicChunk flic_byte_run(uint32_t width, uint32_t height, const std::vector<uint8_t>& pixels) {
    FlicChunk c{15, {}};
    // Each line holds a packet count of 1, then a count byte of minus width marking a literal run:
    // width 8 gives 0xF8 followed by 8 pixel bytes. pixels must hold width times height bytes.
    for (uint32_t y = 0; y < height; ++y) {
        c.data.push_back(1);
        c.data.push_back(static_cast<uint8_t>(-static_cast<int32_t>(width)));
        append(c.data, pixels.data() + size_t{y} * width, width);
    }
    return c;
}

FlicChunk flic_black() { return {13, {}}; }

}  // namespace fwtest
