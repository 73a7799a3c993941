// A small FLI/FLC writer for the flic reader's tests: the 128-byte header and
// frames of chunks whose bytes the tests choose.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fwtest {

struct FlicChunk {
    uint16_t type = 0;
    std::vector<uint8_t> data;  // the bytes after the chunk's 6-byte header
};

struct FlicFile {
    bool fli = false;  // magic 0xAF11 (else 0xAF12)
    uint16_t width = 8, height = 4, depth = 8;
    uint32_t speed = 0;  // u16 for FLI, u32 for FLC
    int32_t creator = 0;
    std::vector<std::vector<FlicChunk>> frames;
};

std::vector<uint8_t> flic_bytes(const FlicFile& f);
void write_flic(const std::string& path, const FlicFile& f);

// Chunk builders. Colour chunks set `count` entries from `first` on with R, G,
// B triplets (values as stored: 0..63 for the 64-level chunk).
FlicChunk flic_colours(bool six_bit, uint8_t first, const std::vector<uint8_t>& rgb);
FlicChunk flic_copy(const std::vector<uint8_t>& pixels);
// Byte run of width x height pixels (width below 128): one literal packet per line.
FlicChunk flic_byte_run(uint32_t width, uint32_t height, const std::vector<uint8_t>& pixels);
FlicChunk flic_black();

}  // namespace fwtest
