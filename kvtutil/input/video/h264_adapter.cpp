// OpenH264 behind H264Decoder. Error concealment is off: a damaged unit is
// reported as an error rather than shown as a guessed picture.
#include <wels/codec_api.h>

#include "h264_decoder.h"

namespace fw::video {

// Owns the library decoder. The destructor uninitializes and destroys it, and does nothing when
// creation never produced one.
struct H264Decoder::Impl {
    ISVCDecoder* decoder = nullptr;
    ~Impl() {
        if (!decoder) return;
        decoder->Uninitialize();
        WelsDestroyDecoder(decoder);
    }
};

namespace {

// Any state other than error-free is an error, even when a picture came back. Buffer status 1
// means a picture is ready and anything else means none yet. Both chroma planes use the second
// stride.
H264Decoder::Result picture_of(DECODING_STATE state, unsigned char* const planes[3], const SBufferInfo& info,
                               Planes& out) {
    if (state != dsErrorFree) return H264Decoder::Result::error;
    if (info.iBufferStatus != 1) return H264Decoder::Result::none;
    const auto& b = info.UsrData.sSystemBuffer;
    if (b.iWidth <= 0 || b.iHeight <= 0 || !planes[0] || !planes[1] || !planes[2])
        return H264Decoder::Result::error;
    out = {planes[0],
           planes[1],
           planes[2],
           static_cast<uint32_t>(b.iStride[0]),
           static_cast<uint32_t>(b.iStride[1]),
           static_cast<uint32_t>(b.iWidth),
           static_cast<uint32_t>(b.iHeight)};
    return H264Decoder::Result::picture;
}

}  // namespace

H264Decoder::H264Decoder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
H264Decoder::~H264Decoder() = default;

std::unique_ptr<H264Decoder> H264Decoder::create() {
    auto impl = std::make_unique<Impl>();
    if (WelsCreateDecoder(&impl->decoder) != 0 || !impl->decoder) return nullptr;
    SDecodingParam param{};
    param.sVideoProperty.eVideoBsType = VIDEO_BITSTREAM_AVC;
    param.eEcActiveIdc = ERROR_CON_DISABLE;
    // Returning here lets Impl's destructor release the decoder that failed to initialize.
    if (impl->decoder->Initialize(&param) != 0) return nullptr;
    return std::unique_ptr<H264Decoder>(new H264Decoder(std::move(impl)));
}

H264Decoder::Result H264Decoder::decode(std::span<const uint8_t> unit, Planes& out) {
    // The library takes an int length, so units over INT32_MAX are refused before the cast.
    if (unit.empty() || unit.size() > INT32_MAX) return Result::error;
    unsigned char* planes[3] = {};
    SBufferInfo info{};
    const DECODING_STATE state =
        impl_->decoder->DecodeFrameNoDelay(unit.data(), static_cast<int>(unit.size()), planes, &info);
    return picture_of(state, planes, info, out);
}

H264Decoder::Result H264Decoder::flush(Planes& out) {
    unsigned char* planes[3] = {};
    SBufferInfo info{};
    // Drains a picture the decoder still holds, judged by the same rules as decode.
    const DECODING_STATE state = impl_->decoder->FlushFrame(planes, &info);
    return picture_of(state, planes, info, out);
}

}  // namespace fw::video
