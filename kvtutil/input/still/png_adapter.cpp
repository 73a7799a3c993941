// PNG through libpng's simplified reading interface. Palette pictures and
// 8-bit grey without transparency come out as indices with a palette, all
// others as blue-green-red (transparency is dropped, as the kit's PNG loader
// has no alpha form).
#include <png.h>

#include <cstdio>
#include <memory>

#include "still_codec.h"

namespace fw::still {

namespace {

// Releases the state libpng keeps for a png_image.
struct ImageCloser {
    void operator()(png_image* image) const { png_image_free(image); }
};

// The signature is checked with a separate read, so a file that is not PNG gives
// IMAGEKIT_BAD_FORMAT before libpng opens it. The image is zeroed and its version set first, as
// the simplified interface expects.
Status begin(const char* name, png_image& image) {
    image = {};
    image.version = PNG_IMAGE_VERSION;
    std::FILE* f = std::fopen(name, "rbe");
    if (!f) return IMAGEKIT_NO_FILE;
    uint8_t magic[8] = {};
    const bool png = std::fread(magic, 1, 8, f) == 8 && png_sig_cmp(magic, 0, 8) == 0;
    std::fclose(f);
    if (!png) return IMAGEKIT_BAD_FORMAT;
    if (!png_image_begin_read_from_file(&image, name)) return IMAGEKIT_BAD_FORMAT;
    return IMAGEKIT_OK;
}

// True for palette and grey pictures that have neither alpha nor 16-bit linear samples.
bool indexed(const png_image& image) {
    const bool alpha = image.format & PNG_FORMAT_FLAG_ALPHA;
    const bool colour = image.format & PNG_FORMAT_FLAG_COLOR;
    const bool wide = image.format & PNG_FORMAT_FLAG_LINEAR;
    return !alpha && !wide && ((image.format & PNG_FORMAT_FLAG_COLORMAP) || !colour);
}

}  // namespace

// The file is opened twice, once for the signature and once by libpng.
Status png_info(const char* name, Info& info) {
    png_image image;
    const Status s = begin(name, image);
    if (s != IMAGEKIT_OK) return s;
    // From here on, libpng's state is released on every return.
    std::unique_ptr<png_image, ImageCloser> guard(&image);
    info = {};
    info.width = image.width;
    info.height = image.height;
    info.samples = PNG_IMAGE_SAMPLE_CHANNELS(image.format);
    info.colours = image.colormap_entries;
    // For example, 16-bit RGBA gives 4 × 8 × 2 = 64 bits.
    info.bits = indexed(image) ? 8 : info.samples * 8 * PNG_IMAGE_SAMPLE_COMPONENT_SIZE(image.format);
    return IMAGEKIT_OK;
}

Status png_decode(const char* name, Picture& p) {
    png_image image;
    const Status s = begin(name, image);
    if (s != IMAGEKIT_OK) return s;
    std::unique_ptr<png_image, ImageCloser> guard(&image);
    if (!size_allowed(image.width, image.height)) return IMAGEKIT_TOO_LARGE;
    p.width = image.width;
    p.height = image.height;
    const bool to_index = indexed(image);
    p.bits = to_index ? 8 : 24;
    if (!allocate(p)) return IMAGEKIT_NO_MEMORY;
    int ok = 0;
    if (to_index) {
        // Asks libpng for one index byte per pixel, with rows `width` bytes apart, and the colour
        // map as red-green-blue triples in `palette`.
        image.format = PNG_FORMAT_RGB_COLORMAP;
        // Clamped to 256, the most the palette holds.
        p.colours = std::min<uint32_t>(image.colormap_entries, 256);
        ok = png_image_finish_read(&image, nullptr, p.pixels.data(), static_cast<png_int_32>(p.width),
                                   p.palette.data());
    } else {
        // Blue-green-red, with rows width × 3 bytes apart; any transparency is dropped.
        image.format = PNG_FORMAT_BGR;
        ok = png_image_finish_read(&image, nullptr, p.pixels.data(), static_cast<png_int_32>(p.width * 3),
                                   nullptr);
    }
    return ok ? IMAGEKIT_OK : IMAGEKIT_BAD_FORMAT;
}

// Decodes from memory and always gives 32-bit blue-green-red-alpha, keeping transparency.
Status png_decode_bgra(std::span<const uint8_t> bytes, Picture& p) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) return IMAGEKIT_BAD_FORMAT;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return IMAGEKIT_BAD_FORMAT;
    std::unique_ptr<png_image, ImageCloser> guard(&image);
    if (!size_allowed(image.width, image.height)) return IMAGEKIT_TOO_LARGE;
    p.width = image.width;
    p.height = image.height;
    p.bits = 32;
    p.colours = 0;
    if (!allocate(p)) return IMAGEKIT_NO_MEMORY;
    image.format = PNG_FORMAT_BGRA;
    // Rows are width × 4 bytes apart, matching the 32-bit allocation.
    const int ok = png_image_finish_read(&image, nullptr, p.pixels.data(),
                                         static_cast<png_int_32>(p.width * 4), nullptr);
    return ok ? IMAGEKIT_OK : IMAGEKIT_BAD_FORMAT;
}

}  // namespace fw::still
