// The PNG encoder's adapter over libpng: palette or RGB, stored without
// compression.
#include <png.h>

#include <csetjmp>

#include "still_encode.h"

namespace fw::still {

namespace {

// libpng's write callback: appends each chunk to the Bytes passed to png_set_write_fn.
void append(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

void no_flush(png_structp) {}

}  // namespace

bool png_encode(const Picture& picture, Bytes& out) {
    out.clear();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // Rows as libpng wants them: RGB order for true colour.
    std::vector<uint8_t> rgb;
    if (picture.bits == 24) {
        rgb = picture.pixels;
        // Swaps the first and third byte of each pixel, turning blue-green-red into
        // red-green-blue.
        for (size_t i = 0; i + 2 < rgb.size(); i += 3) std::swap(rgb[i], rgb[i + 2]);
    }
    const uint8_t* pixels = picture.bits == 24 ? rgb.data() : picture.pixels.data();
    const size_t row_bytes = size_t{picture.width} * picture.bits / 8;
    // When libpng fails later it jumps back here, setjmp returns non-zero, and the structures are
    // destroyed before false is returned; a missing info struct takes the same path.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_set_write_fn(png, &out, append, no_flush);
    png_set_IHDR(png, info, picture.width, picture.height, 8,
                 picture.bits == 8 ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[256];
    if (picture.bits == 8) {
        for (int i = 0; i < 256; ++i)
            palette[i] = {picture.palette[i * 3], picture.palette[i * 3 + 1], picture.palette[i * 3 + 2]};
        png_set_PLTE(png, info, palette, 256);
    }
    // Compression level 0 with no row filter sends the rows out stored as they are.
    png_set_compression_level(png, 0);
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_write_info(png, info);
    for (uint32_t y = 0; y < picture.height; ++y)
        png_write_row(png, const_cast<png_bytep>(pixels + y * row_bytes));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace fw::still
