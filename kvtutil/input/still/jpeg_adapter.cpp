// JPEG through libjpeg-turbo's TurboJPEG interface. Grey pictures come out as
// indices into a grey palette, colour ones as blue-green-red.
#include <turbojpeg.h>

#include <memory>

#include "still_codec.h"

namespace fw::still {

namespace {

struct HandleCloser {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// The number of the first start-of-frame marker (0xC0 + n), -1 when there is
// none before the scan data.
int32_t frame_type(std::span<const uint8_t> f) {
    size_t i = 2;
    while (i + 4 <= f.size()) {
        if (f[i] != 0xFF) return -1;
        const uint8_t m = f[i + 1];
        if (m == 0xFF) {
            ++i;
            continue;
        }
        if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) return m - 0xC0;
        if (m == 0xDA || m == 0xD9) return -1;
        i += 2 + (size_t{f[i + 2]} << 8 | f[i + 3]);
    }
    return -1;
}

struct Header {
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
};

Status read_header(void* handle, const std::vector<uint8_t>& bytes, Header& h) {
    if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return IMAGEKIT_BAD_FORMAT;
    if (tjDecompressHeader3(handle, bytes.data(), bytes.size(), &h.width, &h.height, &h.subsampling,
                            &h.colourspace) != 0)
        return IMAGEKIT_BAD_FORMAT;
    return IMAGEKIT_OK;
}

}  // namespace

Status jpeg_info(const char* name, Info& info) {
    std::vector<uint8_t> bytes;
    if (const Status s = read_file(name, bytes, kInfoHead); s != IMAGEKIT_OK) return s;
    Handle handle(tjInitDecompress());
    if (!handle) return IMAGEKIT_NO_MEMORY;
    Header h;
    if (const Status s = read_header(handle.get(), bytes, h); s != IMAGEKIT_OK) return s;
    info = {};
    info.width = static_cast<uint32_t>(h.width);
    info.height = static_cast<uint32_t>(h.height);
    const bool grey = h.colourspace == TJCS_GRAY;
    info.samples = grey ? 1 : h.colourspace == TJCS_CMYK || h.colourspace == TJCS_YCCK ? 4 : 3;
    info.bits = info.samples * 8;
    info.frame_type = frame_type(bytes);
    return IMAGEKIT_OK;
}

Status jpeg_decode(const char* name, Picture& p) {
    std::vector<uint8_t> bytes;
    if (const Status s = read_file(name, bytes); s != IMAGEKIT_OK) return s;
    Handle handle(tjInitDecompress());
    if (!handle) return IMAGEKIT_NO_MEMORY;
    Header h;
    if (const Status s = read_header(handle.get(), bytes, h); s != IMAGEKIT_OK) return s;
    if (!size_allowed(static_cast<uint32_t>(h.width), static_cast<uint32_t>(h.height)))
        return IMAGEKIT_TOO_LARGE;
    const bool grey = h.colourspace == TJCS_GRAY;
    p.width = static_cast<uint32_t>(h.width);
    p.height = static_cast<uint32_t>(h.height);
    p.bits = grey ? 8 : 24;
    if (!allocate(p)) return IMAGEKIT_NO_MEMORY;
    if (grey) {
        for (uint32_t i = 0; i < 256; ++i) p.palette[i * 3] = p.palette[i * 3 + 1] = p.palette[i * 3 + 2] = i;
        p.colours = 256;
    }
    // Scans are limited so that a hostile progressive file can't run for ever.
    const int flags = TJFLAG_ACCURATEDCT | TJFLAG_LIMITSCANS;
    const int rc = tjDecompress2(handle.get(), bytes.data(), bytes.size(), p.pixels.data(), h.width,
                                 h.width * (grey ? 1 : 3), h.height, grey ? TJPF_GRAY : TJPF_BGR, flags);
    // A warning (a damaged but readable stream) still gives a picture.
    if (rc != 0 && tjGetErrorCode(handle.get()) != TJERR_WARNING) return IMAGEKIT_BAD_FORMAT;
    return IMAGEKIT_OK;
}

}  // namespace fw::still
