// Video decoders behind one small interface, with nothing of the libraries'
// types visible here: units go in in decode order; 8-bit 4:2:0 pictures come
// out in display order, possibly later than the unit that made them.
// Adapters: OpenH264 (h264_adapter.cpp), libde265 (hevc_adapter.cpp), dav1d
// (av1_adapter.cpp), xvidcore (mpeg4_adapter.cpp).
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

class PictureDecoder {
public:
    virtual ~PictureDecoder() = default;
    enum class Result { picture, none, error };
    // One access unit (H.264 and HEVC: Annex B byte stream; AV1: a temporal
    // unit of OBUs). `out` is filled on Result::picture. Pictures of other
    // kinds than 8-bit 4:2:0 are an error.
    virtual Result decode(std::span<const uint8_t> unit, Planes& out) = 0;
    // After the last unit: the pictures still held, one per call.
    virtual Result flush(Planes& out) = 0;
};

// Null when the library cannot make a decoder.
std::unique_ptr<PictureDecoder> make_hevc_decoder();
std::unique_ptr<PictureDecoder> make_av1_decoder();
// MPEG-4 Visual pictures of exactly this size (a stream of another size is an error).
std::unique_ptr<PictureDecoder> make_mpeg4_decoder(uint32_t width, uint32_t height);

}  // namespace fw::video
