// TIFF through libtiff's RGBA reading, which covers every compression and
// photometric interpretation the library knows. Pictures of 8 bits or fewer
// come out as indices with a palette; an extra alpha sample (RGB + 1 or grey
// + 1) comes out as blue-green-red-alpha, the rest as blue-green-red.
#include <tiffio.h>

#include <memory>

#include "still_codec.h"

namespace fw::still {

namespace {

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
using Tiff = std::unique_ptr<TIFF, TiffCloser>;

// libtiff prints to standard error by default; the kit reports through its
// results instead.
Tiff open_quietly(const char* name) {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    return Tiff(TIFFOpen(name, "rm"));
}

Info describe(TIFF* t) {
    Info info;
    uint32_t w = 0, h = 0;
    uint16_t bits = 1, samples = 1, photometric = 0, compression = 1;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
    info.width = w;
    info.height = h;
    info.bits = uint32_t{bits} * samples;
    info.samples = samples;
    info.photometric = photometric;
    info.compression = compression;
    return info;
}

bool has_alpha(const Info& i) {
    return (i.samples == 4 && i.photometric == PHOTOMETRIC_RGB) ||
           (i.samples == 2 && (i.photometric == PHOTOMETRIC_MINISWHITE || i.photometric == PHOTOMETRIC_MINISBLACK));
}

Status open_file(const char* name, Tiff& t) {
    std::vector<uint8_t> magic;
    if (const Status s = read_file(name, magic, 4); s != IMAGEKIT_OK) return s;
    const bool tiff = magic.size() >= 4 && ((magic[0] == 'I' && magic[1] == 'I') || (magic[0] == 'M' && magic[1] == 'M'));
    if (!tiff) return IMAGEKIT_BAD_FORMAT;
    t = open_quietly(name);
    return t ? IMAGEKIT_OK : IMAGEKIT_BAD_FORMAT;
}

}  // namespace

Status tiff_info(const char* name, Info& info) {
    Tiff t;
    if (const Status s = open_file(name, t); s != IMAGEKIT_OK) return s;
    info = describe(t.get());
    return info.width && info.height ? IMAGEKIT_OK : IMAGEKIT_BAD_FORMAT;
}

Status tiff_decode(const char* name, Picture& p) {
    Tiff t;
    if (const Status s = open_file(name, t); s != IMAGEKIT_OK) return s;
    const Info info = describe(t.get());
    if (!size_allowed(info.width, info.height)) return IMAGEKIT_TOO_LARGE;
    std::vector<uint32_t> raster;
    try {
        raster.resize(size_t{info.width} * info.height);
    } catch (const std::bad_alloc&) {
        return IMAGEKIT_NO_MEMORY;
    }
    if (!TIFFReadRGBAImageOriented(t.get(), info.width, info.height, raster.data(), ORIENTATION_TOPLEFT, 0))
        return IMAGEKIT_BAD_FORMAT;
    p.width = info.width;
    p.height = info.height;
    p.bits = has_alpha(info) ? 32 : 24;
    if (!allocate(p)) return IMAGEKIT_NO_MEMORY;
    // Raster words hold red in the low byte, then green, blue and alpha.
    uint8_t* out = p.pixels.data();
    const size_t step = p.bits / 8;
    for (const uint32_t v : raster) {
        out[0] = static_cast<uint8_t>(TIFFGetB(v));
        out[1] = static_cast<uint8_t>(TIFFGetG(v));
        out[2] = static_cast<uint8_t>(TIFFGetR(v));
        if (step == 4) out[3] = static_cast<uint8_t>(TIFFGetA(v));
        out += step;
    }
    if (info.bits <= 8) to_indexed(p);
    return IMAGEKIT_OK;
}

}  // namespace fw::still
