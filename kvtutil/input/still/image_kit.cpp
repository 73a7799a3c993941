// The image kit's exports: information queries, loaders into caller pictures,
// and the picture helpers.
#include <cstring>
#include <new>

#include "kvt_runtime.h"
#include "still_codec.h"

using fw::still::Info;
using fw::still::Picture;
using fw::still::Status;

namespace {

// Copies field by field into the exported structure.
void to_info(const Info& in, ImageInfo* out) {
    out->width = in.width;
    out->height = in.height;
    out->bits = in.bits;
    out->colours = in.colours;
    out->compression = in.compression;
    out->samples = in.samples;
    out->photometric = in.photometric;
    out->attribute_bits = in.attribute_bits;
    out->frame_type = in.frame_type;
}

// For codecs that parse memory. Only the first kInfoHead bytes are read, so the query may see a
// truncated file. `info` is written only on success, and an allocation failure is returned as
// IMAGEKIT_NO_MEMORY instead of escaping the export.
template <Status (*Query)(std::span<const uint8_t>, Info&)>
int32_t info_from_bytes(const char* name, ImageInfo* info) {
    if (!name || !info) return IMAGEKIT_NO_FILE;
    try {
        std::vector<uint8_t> bytes;
        if (const Status s = fw::still::read_file(name, bytes, fw::still::kInfoHead); s != IMAGEKIT_OK)
            return s;
        Info i;
        const Status s = Query(bytes, i);
        if (s == IMAGEKIT_OK) to_info(i, info);
        return s;
    } catch (const std::bad_alloc&) {
        return IMAGEKIT_NO_MEMORY;
    }
}

// For codecs that open the file themselves by name. It follows the same rule: `info` is written
// only on success.
template <Status (*Query)(const char*, Info&)>
int32_t info_from_name(const char* name, ImageInfo* info) {
    if (!name || !info) return IMAGEKIT_NO_FILE;
    try {
        Info i;
        const Status s = Query(name, i);
        if (s == IMAGEKIT_OK) to_info(i, info);
        return s;
    } catch (const std::bad_alloc&) {
        return IMAGEKIT_NO_MEMORY;
    }
}

// The pitch must hold one row at the descriptor's depth. For example, width 10 at 24 bits needs a
// pitch of at least 30.
bool descriptor_ok(const ImageDescriptor* d) {
    return d && d->pixels && (d->bits == 8 || d->bits == 24 || d->bits == 32) &&
           d->pitch >= uint64_t{d->width} * (d->bits / 8);
}

// Copies a decoded picture into the top-left corner of `d`, converting to its
// depth. An 8-bit destination takes only 8-bit pictures.
Status place(const Picture& p, ImageDescriptor* d) {
    // The destination may be larger than the picture; pixels outside the picture are left as they
    // were.
    if (!descriptor_ok(d) || d->width < p.width || d->height < p.height) return IMAGEKIT_BAD_PICTURE;
    // No colour reduction happens here, so a truecolour picture can't go into an 8-bit
    // destination.
    if (d->bits == 8 && p.bits != 8) return IMAGEKIT_BAD_PICTURE;
    const size_t in_step = p.bits / 8, out_step = d->bits / 8;
    if (p.bits == 8) {
        std::memcpy(d->palette, p.palette.data(), sizeof d->palette);
        d->colours = p.colours;
    }
    for (uint32_t y = 0; y < p.height; ++y) {
        const uint8_t* in = &p.pixels[size_t{y} * p.width * in_step];
        uint8_t* out = d->pixels + size_t{y} * d->pitch;
        // At equal depths each row is copied whole.
        if (in_step == out_step) {
            std::memcpy(out, in, size_t{p.width} * in_step);
            continue;
        }
        for (uint32_t x = 0; x < p.width; ++x, out += out_step, in += in_step) {
            // The palette holds red, green, blue, while the output is written blue, green, red.
            if (in_step == 1) {
                const uint8_t* c = &p.palette[size_t{*in} * 3];
                out[0] = c[2], out[1] = c[1], out[2] = c[0];
            } else {
                // A truecolour picture is already blue-green-red, so its first three bytes are
                // copied.
                out[0] = in[0], out[1] = in[1], out[2] = in[2];
            }
            // Reached only when the depths differ, so a 32-bit output here gets an opaque 255.
            if (out_step == 4) out[3] = in_step == 4 ? in[3] : 255;
        }
    }
    return IMAGEKIT_OK;
}

// The alpha channel of a decoded picture into an 8-bit picture.
Status place_alpha(const Picture& p, ImageDescriptor* a) {
    // Alpha goes only into an 8-bit descriptor at least as large as the picture.
    if (!descriptor_ok(a) || a->bits != 8 || a->width < p.width || a->height < p.height)
        return IMAGEKIT_BAD_PICTURE;
    for (uint32_t y = 0; y < p.height; ++y) {
        uint8_t* out = a->pixels + size_t{y} * a->pitch;
        // A picture without an alpha channel gives fully opaque rows.
        if (p.bits != 32) {
            std::memset(out, 255, p.width);
            continue;
        }
        const uint8_t* in = &p.pixels[size_t{y} * p.width * 4];
        // The alpha is the fourth byte of each 32-bit pixel.
        for (uint32_t x = 0; x < p.width; ++x) out[x] = in[x * 4 + 3];
    }
    return IMAGEKIT_OK;
}

// Lets a decoder that parses memory take a file name, as `load` expects. The whole file is read,
// within kMaxFileBytes.
template <Status (*Decode)(std::span<const uint8_t>, Picture&)>
Status decode_bytes(const char* name, Picture& p) {
    std::vector<uint8_t> bytes;
    if (const Status s = fw::still::read_file(name, bytes); s != IMAGEKIT_OK) return s;
    return Decode(bytes, p);
}

// Decodes, then places the picture, then its alpha only when `alpha` is given. If placing the
// picture fails, `alpha` is left as it was.
template <Status (*Decode)(const char*, Picture&)>
int32_t load(const char* name, ImageDescriptor* picture, ImageDescriptor* alpha = nullptr) {
    if (!name) return IMAGEKIT_NO_FILE;
    try {
        Picture p;
        if (const Status s = Decode(name, p); s != IMAGEKIT_OK) return s;
        if (const Status s = place(p, picture); s != IMAGEKIT_OK) return s;
        return alpha ? place_alpha(p, alpha) : IMAGEKIT_OK;
    } catch (const std::bad_alloc&) {
        return IMAGEKIT_NO_MEMORY;
    }
}

}  // namespace

// The descriptor is zeroed first, so after any failure it holds no pixels.
FW_API int32_t allocimage(ImageDescriptor* d, uint32_t width, uint32_t height, uint32_t bits) FW_NOEXCEPT {
    if (!d) return IMAGEKIT_BAD_PICTURE;
    std::memset(d, 0, sizeof *d);
    if ((bits != 8 && bits != 24 && bits != 32) || !fw::still::size_allowed(width, height))
        return IMAGEKIT_TOO_LARGE;
    // Rows are rounded up to a multiple of 4 bytes. For example, width 5 at 24 bits gives 15
    // bytes, so the pitch is 16.
    const uint32_t pitch = (width * (bits / 8) + 3) & ~3u;
    const uint64_t size = uint64_t{pitch} * height;
    // The size has to fit utilmalloc's 32-bit argument.
    if (size >= 0xFFFFFFFFu) return IMAGEKIT_TOO_LARGE;
    auto* pixels = static_cast<uint8_t*>(utilmalloc(static_cast<uint32_t>(size)));
    if (!pixels) return IMAGEKIT_NO_MEMORY;
    std::memset(pixels, 0, size);
    d->pixels = pixels;
    d->width = width;
    d->height = height;
    d->bits = bits;
    d->pitch = pitch;
    return IMAGEKIT_OK;
}

// Leaves the descriptor zeroed, with null pixels, after releasing them.
FW_API void freeimage(ImageDescriptor* d) FW_NOEXCEPT {
    if (!d) return;
    utilfree(d->pixels);
    std::memset(d, 0, sizeof *d);
}

// Expands palette indices into the top-left of a 24-bit destination in blue-green-red order.
FW_API int32_t convertpaltorgb(const ImageDescriptor* s, ImageDescriptor* d) FW_NOEXCEPT {
    if (!descriptor_ok(s) || !descriptor_ok(d) || s->bits != 8 || d->bits != 24 || d->width < s->width ||
        d->height < s->height)
        return IMAGEKIT_BAD_PICTURE;
    for (uint32_t y = 0; y < s->height; ++y) {
        const uint8_t* in = s->pixels + size_t{y} * s->pitch;
        uint8_t* out = d->pixels + size_t{y} * d->pitch;
        for (uint32_t x = 0; x < s->width; ++x, out += 3) {
            const uint8_t* c = &s->palette[size_t{in[x]} * 3];
            out[0] = c[2], out[1] = c[1], out[2] = c[0];
        }
    }
    return IMAGEKIT_OK;
}

// BMP, PCX and TGA headers are parsed from the first bytes of the file. The other formats are
// opened by name through their libraries.
FW_API int32_t bmpinfo(const char* name, ImageInfo* info) FW_NOEXCEPT {
    return info_from_bytes<fw::still::bmp_info>(name, info);
}
FW_API int32_t pcxinfo(const char* name, ImageInfo* info) FW_NOEXCEPT {
    return info_from_bytes<fw::still::pcx_info>(name, info);
}
FW_API int32_t tgainfo(const char* name, ImageInfo* info) FW_NOEXCEPT {
    return info_from_bytes<fw::still::tga_info>(name, info);
}
FW_API int32_t pnginfo(const char* name, ImageInfo* info) FW_NOEXCEPT {
    return info_from_name<fw::still::png_info>(name, info);
}
FW_API int32_t jpeginfo(const char* name, ImageInfo* info) FW_NOEXCEPT {
    return info_from_name<fw::still::jpeg_info>(name, info);
}
FW_API int32_t tiffinfo(const char* name, ImageInfo* info) FW_NOEXCEPT {
    return info_from_name<fw::still::tiff_info>(name, info);
}
FW_API int32_t gifinfo(const char* name, ImageInfo* info) FW_NOEXCEPT {
    return info_from_name<fw::still::gif_info>(name, info);
}

// The loaders take only the picture, so any alpha channel is not kept.
FW_API int32_t loadbmp(const char* name, ImageDescriptor* p) FW_NOEXCEPT {
    return load<decode_bytes<fw::still::bmp_decode>>(name, p);
}
FW_API int32_t loadpcx(const char* name, ImageDescriptor* p) FW_NOEXCEPT {
    return load<decode_bytes<fw::still::pcx_decode>>(name, p);
}
FW_API int32_t loadtga(const char* name, ImageDescriptor* p) FW_NOEXCEPT {
    return load<decode_bytes<fw::still::tga_decode>>(name, p);
}
FW_API int32_t loadpng(const char* name, ImageDescriptor* p) FW_NOEXCEPT {
    return load<fw::still::png_decode>(name, p);
}
FW_API int32_t loadjpg(const char* name, ImageDescriptor* p) FW_NOEXCEPT {
    return load<fw::still::jpeg_decode>(name, p);
}
FW_API int32_t loadtif(const char* name, ImageDescriptor* p) FW_NOEXCEPT {
    return load<fw::still::tiff_decode>(name, p);
}
FW_API int32_t loadgif(const char* name, ImageDescriptor* p) FW_NOEXCEPT {
    return load<fw::still::gif_decode>(name, p);
}
// Only the TGA and TIFF loaders also fill an alpha picture.
FW_API int32_t loadtgawithalpha(const char* name, ImageDescriptor* p, ImageDescriptor* a) FW_NOEXCEPT {
    return load<decode_bytes<fw::still::tga_decode>>(name, p, a);
}
FW_API int32_t loadtifwithalpha(const char* name, ImageDescriptor* p, ImageDescriptor* a) FW_NOEXCEPT {
    return load<fw::still::tiff_decode>(name, p, a);
}
