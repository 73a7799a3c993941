// GIF through giflib: the first picture of the file, placed on the logical
// screen filled with the background colour. Always indices with a palette.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "still_codec.h"

namespace fw::still {

namespace {

// State for giflib's read callback: the file held in memory and how far giflib has read into it.
// Both callers declare it before the Gif handle, so it is destroyed after the handle that points
// at it through UserData.
struct Source {
    std::span<const uint8_t> bytes;
    size_t pos = 0;
};

// Copies up to `count` bytes from the current position and returns how many were copied, fewer at
// the end of the data; a negative count copies nothing. With 10 bytes left and a count of 16, it
// copies 10 and returns 10.
int read_bytes(GifFileType* gif, GifByteType* out, int count) {
    auto* s = static_cast<Source*>(gif->UserData);
    const size_t n = std::min<size_t>(static_cast<size_t>(std::max(count, 0)), s->bytes.size() - s->pos);
    std::memcpy(out, s->bytes.data() + s->pos, n);
    s->pos += n;
    return static_cast<int>(n);
}

// The error code DGifCloseFile reports is dropped, since the handle is going away either way.
struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};
using Gif = std::unique_ptr<GifFileType, GifCloser>;

// Rejects files under 6 bytes or without the "GIF" signature before giflib sees them.
// `source.bytes` is set before DGifOpen because giflib reads through read_bytes using it.
Status open_gif(std::span<const uint8_t> bytes, Source& source, Gif& gif) {
    if (bytes.size() < 6 || std::memcmp(bytes.data(), "GIF", 3) != 0) return IMAGEKIT_BAD_FORMAT;
    source.bytes = bytes;
    int error = 0;
    gif.reset(DGifOpen(&source, read_bytes, &error));
    return gif ? IMAGEKIT_OK : IMAGEKIT_BAD_FORMAT;
}

// Reads past the extensions in front of the first picture and its descriptor.
bool skip_to_first_image(GifFileType* gif) {
    // Each extension record, with all of its sub-blocks, is read and dropped. The image descriptor
    // ends the loop, and any other record before the first picture fails.
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) != GIF_OK) return false;
        if (type == IMAGE_DESC_RECORD_TYPE) return DGifGetImageDesc(gif) == GIF_OK;
        if (type != EXTENSION_RECORD_TYPE) return false;
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif, &code, &block) != GIF_OK) return false;
        // giflib sets `block` to null after the last sub-block of the extension.
        while (block)
            if (DGifGetExtensionNext(gif, &block) != GIF_OK) return false;
    }
}

}  // namespace

// Reads only the first kInfoHead bytes, since giflib needs just the header and screen descriptor
// here. The size is the logical screen's, and the colours come from the global colour map, or 0
// without one.
Status gif_info(const char* name, Info& info) {
    std::vector<uint8_t> bytes;
    if (const Status s = read_file(name, bytes, kInfoHead); s != IMAGEKIT_OK) return s;
    Source source;
    Gif gif;
    if (const Status s = open_gif(bytes, source, gif); s != IMAGEKIT_OK) return s;
    info = {};
    info.width = static_cast<uint32_t>(gif->SWidth);
    info.height = static_cast<uint32_t>(gif->SHeight);
    info.bits = 8;
    info.samples = 1;
    info.colours = gif->SColorMap ? static_cast<uint32_t>(gif->SColorMap->ColorCount) : 0;
    return info.width && info.height ? IMAGEKIT_OK : IMAGEKIT_BAD_FORMAT;
}

Status gif_decode(const char* name, Picture& p) {
    std::vector<uint8_t> bytes;
    if (const Status s = read_file(name, bytes); s != IMAGEKIT_OK) return s;
    Source source;
    Gif gif;
    if (const Status s = open_gif(bytes, source, gif); s != IMAGEKIT_OK) return s;
    // The limit applies to the screen, the only size that is allocated.
    if (!size_allowed(static_cast<uint32_t>(gif->SWidth), static_cast<uint32_t>(gif->SHeight)))
        return IMAGEKIT_TOO_LARGE;
    // The first picture is read line by line into the screen, so nothing is
    // allocated for the sizes a picture declares.
    if (!skip_to_first_image(gif.get())) return IMAGEKIT_BAD_FORMAT;
    // A colour map local to the picture takes the place of the global one.
    const ColorMapObject* map = gif->Image.ColorMap ? gif->Image.ColorMap : gif->SColorMap;
    p.width = static_cast<uint32_t>(gif->SWidth);
    p.height = static_cast<uint32_t>(gif->SHeight);
    p.bits = 8;
    if (!allocate(p)) return IMAGEKIT_NO_MEMORY;
    if (map) {
        // ColorCount is clamped to 0..256, so at most 768 palette bytes are written.
        p.colours = static_cast<uint32_t>(std::clamp(map->ColorCount, 0, 256));
        for (uint32_t i = 0; i < p.colours; ++i) {
            p.palette[i * 3] = map->Colors[i].Red;
            p.palette[i * 3 + 1] = map->Colors[i].Green;
            p.palette[i * 3 + 2] = map->Colors[i].Blue;
        }
    }
    // Screen pixels that the first picture does not cover keep the background index.
    std::fill(p.pixels.begin(), p.pixels.end(), static_cast<uint8_t>(gif->SBackGroundColor));
    const GifImageDesc& d = gif->Image;
    if (d.Left < 0 || d.Top < 0 || d.Width <= 0 || d.Height <= 0) return IMAGEKIT_BAD_FORMAT;
    const uint32_t left = static_cast<uint32_t>(d.Left), top = static_cast<uint32_t>(d.Top);
    const uint32_t w = static_cast<uint32_t>(d.Width), h = static_cast<uint32_t>(d.Height);
    // Holds one row of the picture at its own width, not the screen's.
    std::vector<GifPixelType> line(w);
    // Interlaced pictures store every 8th row from 0, every 8th from 4, every
    // 4th from 2, then every 2nd from 1.
    static constexpr uint32_t kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    // For a picture 10 rows high that is interlaced, the passes fill rows 0,8, then 4, then 2,6,
    // then 1,3,5,7,9.
    const uint32_t passes = d.Interlace ? 4 : 1;
    for (uint32_t pass = 0; pass < passes; ++pass) {
        const uint32_t start = d.Interlace ? kStart[pass] : 0, step = d.Interlace ? kStep[pass] : 1;
        for (uint32_t y = start; y < h; y += step) {
            // Every row is read in file order, even one that is clipped, because giflib hands the
            // rows out only in sequence.
            if (DGifGetLine(gif.get(), line.data(), static_cast<int>(w)) != GIF_OK)
                return IMAGEKIT_BAD_FORMAT;
            // Rows below the screen, or a picture starting right of it, are read and dropped.
            if (top + y >= p.height || left >= p.width) continue;
            // Clips at the right edge: with a screen 100 wide, left 90 and w 20, 10 pixels are
            // copied.
            const uint32_t n = std::min(w, p.width - left);
            std::copy_n(line.data(), n, &p.pixels[size_t{top + y} * p.width + left]);
        }
    }
    return IMAGEKIT_OK;
}

}  // namespace fw::still
