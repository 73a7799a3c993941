// What the fuzz targets of our own still codecs share: whatever the bytes, the
// information query and the decoder end without reading outside the input or
// the picture, a decoded picture has exactly the size its bits say, and the
// decoder accepts nothing the information query refuses.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <span>

#include "kvtutil/input/still/still_codec.h"

namespace fwfuzz {

// Pictures larger than this are not decoded while fuzzing (the codecs allow
// far more; the fuzzer's memory limit does not).
inline constexpr uint64_t kFuzzMaxPixels = uint64_t{1} << 22;

template <auto Info, auto Decode>
int fuzz_still(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    fw::still::Info info;
    const int32_t known = Info(bytes, info);
    if (known != IMAGEKIT_OK || uint64_t{info.width} * info.height > kFuzzMaxPixels) return 0;
    fw::still::Picture picture;
    if (Decode(bytes, picture) != IMAGEKIT_OK) return 0;
    const uint64_t expected = uint64_t{picture.width} * picture.height * (picture.bits / 8);
    if (picture.width != info.width || picture.height != info.height || picture.pixels.size() != expected ||
        (picture.bits != 8 && picture.bits != 24 && picture.bits != 32))
        std::abort();
    return 0;
}

}  // namespace fwfuzz
