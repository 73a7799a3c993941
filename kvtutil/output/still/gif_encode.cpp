// The GIF encoder's adapter over giflib: one 8-bit image with its 256-colour
// global map.
#include <gif_lib.h>

#include <cstring>

#include "still_encode.h"

namespace fw::still {

namespace {

// giflib's output callback: appends each chunk to the Bytes passed to EGifOpen and reports all of
// it as written.
int append(GifFileType* gif, const GifByteType* data, int size) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + size);
    return size;
}

}  // namespace

bool gif_encode(const Picture& picture, Bytes& out) {
    // GIF sizes are 16-bit fields, so wider or taller pictures are refused, along with any picture
    // that is not 8-bit.
    if (picture.bits != 8 || picture.width > 0xFFFF || picture.height > 0xFFFF) return false;
    out.clear();
    int error = 0;
    GifFileType* gif = EGifOpen(&out, append, &error);
    if (!gif) return false;
    GifColorType colours[256];
    for (int i = 0; i < 256; ++i)
        colours[i] = {picture.palette[i * 3], picture.palette[i * 3 + 1], picture.palette[i * 3 + 2]};
    ColorMapObject* map = GifMakeMapObject(256, colours);
    // The screen descriptor and then the image descriptor must come before any pixel line; the
    // chain stops at the first failure.
    bool ok = map &&
              EGifPutScreenDesc(gif, static_cast<int>(picture.width), static_cast<int>(picture.height), 8, 0,
                                map) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, static_cast<int>(picture.width), static_cast<int>(picture.height),
                               false, nullptr) == GIF_OK;
    std::vector<GifPixelType> row(picture.width);
    for (uint32_t y = 0; ok && y < picture.height; ++y) {
        std::memcpy(row.data(), picture.pixels.data() + size_t{y} * picture.width, picture.width);
        ok = EGifPutLine(gif, row.data(), static_cast<int>(picture.width)) == GIF_OK;
    }
    // The file is closed whether or not writing succeeded, and a failed close also makes the
    // result false.
    GifFreeMapObject(map);
    ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
    return ok;
}

}  // namespace fw::still
