// H.264 pictures through OpenH264 (h264_adapter.cpp).
#pragma once

#include "picture_decoder.h"

namespace fw::video {

class H264Decoder final : public PictureDecoder {
public:
    // Null when the library cannot make a decoder.
    static std::unique_ptr<H264Decoder> create();
    ~H264Decoder() override;
    H264Decoder(const H264Decoder&) = delete;
    H264Decoder& operator=(const H264Decoder&) = delete;

    Result decode(std::span<const uint8_t> unit, Planes& out) override;
    Result flush(Planes& out) override;

private:
    struct Impl;
    explicit H264Decoder(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace fw::video
