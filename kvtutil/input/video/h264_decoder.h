// H.264 pictures through OpenH264 (h264_adapter.cpp), with nothing of the
// library's types visible here. Access units go in in decode order; pictures
// come out in display order, possibly later than the unit that made them.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace fw::video {

// A decoded 4:2:0 picture; valid until the next call on the decoder.
struct Planes {
    const uint8_t* y = nullptr;
    const uint8_t* u = nullptr;
    const uint8_t* v = nullptr;
    uint32_t y_stride = 0, uv_stride = 0;
    uint32_t width = 0, height = 0;
};

class H264Decoder {
public:
    // Null when the library cannot make a decoder.
    static std::unique_ptr<H264Decoder> create();
    ~H264Decoder();
    H264Decoder(const H264Decoder&) = delete;
    H264Decoder& operator=(const H264Decoder&) = delete;

    enum class Result { picture, none, error };
    // One access unit (Annex B byte stream). `out` is filled on Result::picture.
    Result decode(std::span<const uint8_t> unit, Planes& out);
    // After the last unit: the pictures still held, one per call.
    Result flush(Planes& out);

private:
    struct Impl;
    explicit H264Decoder(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace fw::video
