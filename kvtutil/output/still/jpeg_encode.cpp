// The JPEG encoder's adapter over libturbojpeg: baseline 4:2:0 from
// blue-green-red rows (8-bit pictures go through their palette first).
#include <turbojpeg.h>

#include "still_encode.h"

namespace fw::still {

bool jpeg_encode(const Picture& source, int quality, Bytes& out) {
    const Picture picture = to_bgr(source);
    tjhandle handle = tjInitCompress();
    if (!handle) return false;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const bool ok = tjCompress2(handle, picture.pixels.data(), static_cast<int>(picture.width),
                                static_cast<int>(picture.width * 3), static_cast<int>(picture.height),
                                TJPF_BGR, &buffer, &size, TJSAMP_420, quality, 0) == 0;
    if (ok) out.assign(buffer, buffer + size);
    tjFree(buffer);
    tjDestroy(handle);
    return ok;
}

}  // namespace fw::still
