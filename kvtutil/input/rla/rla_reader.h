// The RLA reader (Wavefront RLA images): the picture with its matte, and the
// auxiliary channels the program field names, shown as extra panels beside
// the picture.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kvt_file.h"

namespace fw::rla {

// Auxiliary channel bits, in the order of their letters "ZEOUNRCBIGTVWM".
inline constexpr char kAuxLetters[] = "ZEOUNRCBIGTVWM";
inline constexpr uint32_t kAuxZ = 1u << 0, kAuxU = 1u << 3, kAuxN = 1u << 4;

struct FileCloser {
    void operator()(KVTFile* f) const { KVTFileClose(f); }
};

struct RlaReader {
    uint32_t output_width = 0;  // width x panels
    uint32_t height = 0;
    bool has_matte = false;
    std::unique_ptr<KVTFile, FileCloser> file;
    uint64_t file_size = 0;
    uint64_t data_offset = 0;  // the first byte after the scanline table
    uint64_t data_size = 0;
    uint32_t width = 0;
    uint32_t aux_mask = 0;
    std::vector<uint32_t> scanlines;  // per output row, from the top: offset into the data
};

// Null when the file is not an RLA image this reader reads.
std::unique_ptr<RlaReader> rla_open(const char* name);
// Fills output_width x height 32-bit pixels (rows `pitch` bytes apart); false
// when the data could not be read or a scanline lies outside it (the rows
// decoded stay).
bool rla_read(RlaReader& reader, uint8_t* picture, uint32_t pitch);

// A float mapped to a byte over lo..hi (hi may lie below lo).
uint8_t float_to_byte(float v, float lo, float hi);

}  // namespace fw::rla
