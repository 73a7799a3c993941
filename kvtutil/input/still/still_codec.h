// The still-image codecs behind the image kit. Our own BMP, PCX and TGA codecs
// parse bytes held in memory; the PNG, JPEG, TIFF and GIF adapters each wrap
// one outside library and show nothing of it to the rest of the code.
//
// Every codec decodes to one of three forms: 8-bit indices with a palette,
// 24-bit blue-green-red, or 32-bit blue-green-red-alpha, rows top row first.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kvt_imagekit.h"

namespace fw::still {

// Result codes are the kit's (IMAGEKIT_*).
using Status = int32_t;

struct Info {
    uint32_t width = 0, height = 0;
    uint32_t bits = 0;
    uint32_t colours = 0;
    uint32_t compression = 0;
    uint32_t samples = 0;
    uint32_t photometric = 0;
    uint32_t attribute_bits = 0;
    int32_t frame_type = -1;
};

struct Picture {
    uint32_t width = 0, height = 0;
    uint32_t bits = 0;  // 8, 24 or 32; rows are width * bits / 8 bytes, no padding
    std::vector<uint8_t> pixels;
    std::array<uint8_t, 768> palette{};  // R, G, B (8-bit pictures)
    uint32_t colours = 0;
};

// True when the size is one the kit reads.
bool size_allowed(uint64_t width, uint64_t height);
// Allocates the pixels of `picture` for its size and bits; false when out of memory.
bool allocate(Picture& picture);

// The file into memory: all of it (at most kMaxFileBytes, else
// IMAGEKIT_TOO_LARGE), or with `head` set only its first `head` bytes (enough
// for the information queries). IMAGEKIT_NO_FILE when it can't be read.
inline constexpr uint64_t kMaxFileBytes = uint64_t{1} << 30;
Status read_file(const char* name, std::vector<uint8_t>& bytes, size_t head = 0);
inline constexpr size_t kInfoHead = size_t{1} << 18;

// Our own codecs, over the file's bytes.
Status bmp_info(std::span<const uint8_t> file, Info& info);
Status bmp_decode(std::span<const uint8_t> file, Picture& picture);
Status pcx_info(std::span<const uint8_t> file, Info& info);
Status pcx_decode(std::span<const uint8_t> file, Picture& picture);
Status tga_info(std::span<const uint8_t> file, Info& info);
Status tga_decode(std::span<const uint8_t> file, Picture& picture);

// Adapters, over the file's name.
Status png_info(const char* name, Info& info);
Status png_decode(const char* name, Picture& picture);
// A PNG held in memory (a movie's sample) as 32-bit blue-green-red-alpha,
// alpha not premultiplied.
Status png_decode_bgra(std::span<const uint8_t> bytes, Picture& picture);
Status jpeg_info(const char* name, Info& info);
Status jpeg_decode(const char* name, Picture& picture);
Status tiff_info(const char* name, Info& info);
Status tiff_decode(const char* name, Picture& picture);
Status gif_info(const char* name, Info& info);
Status gif_decode(const char* name, Picture& picture);

// Turns a 24- or 32-bit picture of at most 256 colours into an 8-bit one
// (first-seen order); false when it has more colours (the picture is kept).
bool to_indexed(Picture& picture);

}  // namespace fw::still
