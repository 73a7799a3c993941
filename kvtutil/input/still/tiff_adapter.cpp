// TIFF through libtiff. Strip pictures of 8-bit RGB or grey samples (with or
// without an alpha sample) and palette or grey pictures of 1, 2, 4 or 8 bits
// are read scan line by scan line, so their samples arrive untouched; every
// other kind goes through libtiff's RGBA reading, which covers each
// compression and photometric interpretation the library knows (it
// premultiplies alpha, which is undone here). Pictures of 8 bits or fewer come
// out as indices with a palette; an extra alpha sample (RGB + 1 or grey + 1)
// comes out as blue-green-red-alpha, the rest as blue-green-red.
#include <tiffio.h>

#include <algorithm>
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
           (i.samples == 2 &&
            (i.photometric == PHOTOMETRIC_MINISWHITE || i.photometric == PHOTOMETRIC_MINISBLACK));
}

struct Layout {
    uint16_t bits = 1, samples = 1, photometric = 0, planar = PLANARCONFIG_CONTIG;
};

Layout layout_of(TIFF* t) {
    Layout l;
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &l.bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &l.planar);
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &l.photometric);
    return l;
}

bool grey(const Layout& l) {
    return l.photometric == PHOTOMETRIC_MINISBLACK || l.photometric == PHOTOMETRIC_MINISWHITE;
}

// Whether the scan-line path reads this picture.
bool plain_layout(TIFF* t, const Layout& l) {
    if (TIFFIsTiled(t) || l.planar != PLANARCONFIG_CONTIG) return false;
    const bool indexed = (l.photometric == PHOTOMETRIC_PALETTE || grey(l)) && l.samples == 1 &&
                         (l.bits == 1 || l.bits == 2 || l.bits == 4 || l.bits == 8);
    const bool rgb = l.photometric == PHOTOMETRIC_RGB && l.bits == 8 && (l.samples == 3 || l.samples == 4);
    const bool grey_alpha = grey(l) && l.bits == 8 && l.samples == 2;
    return indexed || rgb || grey_alpha;
}

// A 16-bit colour-map value to 8 bits (divided by 257, the remainder dropped,
// as ImageMagick does); maps whose values all fit in 8 bits (written by old
// programs) are taken as they are.
uint8_t map_value(uint16_t v, bool eight_bit) { return static_cast<uint8_t>(eight_bit ? v : v / 257); }

bool read_palette(TIFF* t, const Layout& l, Picture& p) {
    const uint32_t n = 1u << l.bits;
    p.colours = n;
    if (grey(l)) {
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t level = i * 255 / (n - 1);
            const uint8_t v =
                static_cast<uint8_t>(l.photometric == PHOTOMETRIC_MINISWHITE ? 255 - level : level);
            p.palette[i * 3] = p.palette[i * 3 + 1] = p.palette[i * 3 + 2] = v;
        }
        return true;
    }
    uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    if (!TIFFGetField(t, TIFFTAG_COLORMAP, &r, &g, &b)) return false;
    bool eight_bit = true;
    for (uint32_t i = 0; i < n; ++i) eight_bit = eight_bit && r[i] < 256 && g[i] < 256 && b[i] < 256;
    for (uint32_t i = 0; i < n; ++i) {
        p.palette[i * 3] = map_value(r[i], eight_bit);
        p.palette[i * 3 + 1] = map_value(g[i], eight_bit);
        p.palette[i * 3 + 2] = map_value(b[i], eight_bit);
    }
    return true;
}

Status read_lines(TIFF* t, const Layout& l, Picture& p) {
    const bool indexed = l.samples == 1;
    p.bits = indexed ? 8 : l.samples == 3 ? 24 : 32;
    if (!allocate(p)) return IMAGEKIT_NO_MEMORY;
    if (indexed && !read_palette(t, l, p)) return IMAGEKIT_BAD_FORMAT;
    const uint64_t line_bytes = (uint64_t{p.width} * l.bits * l.samples + 7) / 8;
    if (static_cast<uint64_t>(TIFFScanlineSize64(t)) < line_bytes) return IMAGEKIT_BAD_FORMAT;
    std::vector<uint8_t> line(static_cast<size_t>(TIFFScanlineSize64(t)));
    const size_t out_step = p.bits / 8;
    for (uint32_t y = 0; y < p.height; ++y) {
        if (TIFFReadScanline(t, line.data(), y, 0) < 0) return IMAGEKIT_BAD_FORMAT;
        uint8_t* out = &p.pixels[size_t{y} * p.width * out_step];
        for (uint32_t x = 0; x < p.width; ++x, out += out_step) {
            if (indexed) {
                const uint32_t bit = x * l.bits;
                out[0] =
                    static_cast<uint8_t>((line[bit / 8] >> (8 - l.bits - bit % 8)) & ((1u << l.bits) - 1));
            } else if (l.samples == 2) {
                const uint8_t v = line[x * 2];
                out[0] = out[1] = out[2] = l.photometric == PHOTOMETRIC_MINISWHITE ? 255 - v : v;
                out[3] = line[x * 2 + 1];
            } else {
                const uint8_t* in = &line[size_t{x} * l.samples];
                out[0] = in[2], out[1] = in[1], out[2] = in[0];
                if (out_step == 4) out[3] = in[3];
            }
        }
    }
    return IMAGEKIT_OK;
}

Status read_rgba(TIFF* t, const Info& info, Picture& p) {
    std::vector<uint32_t> raster;
    try {
        raster.resize(size_t{info.width} * info.height);
    } catch (const std::bad_alloc&) {
        return IMAGEKIT_NO_MEMORY;
    }
    if (!TIFFReadRGBAImageOriented(t, info.width, info.height, raster.data(), ORIENTATION_TOPLEFT, 0))
        return IMAGEKIT_BAD_FORMAT;
    p.bits = has_alpha(info) ? 32 : 24;
    if (!allocate(p)) return IMAGEKIT_NO_MEMORY;
    // Raster words hold red in the low byte, then green, blue and alpha
    // (colours premultiplied by alpha).
    uint8_t* out = p.pixels.data();
    const size_t step = p.bits / 8;
    for (const uint32_t v : raster) {
        const uint32_t a = TIFFGetA(v);
        auto unmultiply = [&](uint32_t c) {
            return static_cast<uint8_t>(
                step == 4 && a && a < 255 ? std::min<uint32_t>((c * 255 + a / 2) / a, 255) : c);
        };
        out[0] = unmultiply(TIFFGetB(v));
        out[1] = unmultiply(TIFFGetG(v));
        out[2] = unmultiply(TIFFGetR(v));
        if (step == 4) out[3] = static_cast<uint8_t>(a);
        out += step;
    }
    if (info.bits <= 8) to_indexed(p);
    return IMAGEKIT_OK;
}

Status open_file(const char* name, Tiff& t) {
    std::vector<uint8_t> magic;
    if (const Status s = read_file(name, magic, 4); s != IMAGEKIT_OK) return s;
    const bool tiff =
        magic.size() >= 4 && ((magic[0] == 'I' && magic[1] == 'I') || (magic[0] == 'M' && magic[1] == 'M'));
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
    p.width = info.width;
    p.height = info.height;
    const Layout l = layout_of(t.get());
    return plain_layout(t.get(), l) ? read_lines(t.get(), l, p) : read_rgba(t.get(), info, p);
}

}  // namespace fw::still
