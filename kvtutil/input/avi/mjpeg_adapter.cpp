// Motion JPEG frames through libjpeg-turbo's TurboJPEG interface. Frames that
// omit the Huffman tables (as AVI Motion JPEG often does) decode with the
// standard tables, which libjpeg-turbo supplies itself.
#include <turbojpeg.h>

#include "video_frames.h"

namespace fw::avi {

JpegFrames::JpegFrames() : handle_(tjInitDecompress()) {}
JpegFrames::~JpegFrames() {
    if (handle_) tjDestroy(handle_);
}

bool JpegFrames::decode(std::span<const uint8_t> jpeg, uint32_t width, uint32_t height, uint8_t* bgr) {
    if (!handle_ || jpeg.size() < 4 || jpeg.size() > UINT32_MAX) return false;
    int w = 0, h = 0, subsampling = 0, colourspace = 0;
    auto* data = const_cast<unsigned char*>(jpeg.data());
    const auto size = static_cast<unsigned long>(jpeg.size());
    if (tjDecompressHeader3(handle_, data, size, &w, &h, &subsampling, &colourspace) != 0) return false;
    if (static_cast<uint32_t>(w) != width || static_cast<uint32_t>(h) != height) return false;
    return tjDecompress2(handle_, data, size, bgr, w, w * 3, h, TJPF_BGR, 0) == 0;
}

}  // namespace fw::avi
