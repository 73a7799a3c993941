// Decoders for the AVI video kinds: uncompressed 8, 16, 24 and 32-bit
// pictures (bottom-up or top-down), RLE8, and Motion JPEG through an adapter.
// Each keeps the picture of the last frame it decoded.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace fw::avi {

// The BITMAPINFOHEADER of a video stream's format and its colour table.
struct VideoFormat {
    uint32_t width = 0, height = 0;
    bool top_down = false;
    uint32_t bits = 0;
    uint32_t compression = 0;
    std::array<uint8_t, 768> palette{};  // R, G, B
};

// False when the format is not a bitmap header of an allowed size.
bool parse_video_format(std::span<const uint8_t> format, VideoFormat& v);

// The decoded picture: rows `pitch` bytes apart (negative for bottom-up
// pictures), first row = top row.
struct DecodedPicture {
    const uint8_t* top_row = nullptr;
    int32_t pitch = 0;
    uint32_t depth = 0;
};

class VideoDecoder {
public:
    virtual ~VideoDecoder() = default;
    // Decodes one chunk; false when the data does not make a picture (the last
    // picture then stays as it was). An empty chunk repeats the last picture.
    virtual bool decode(std::span<const uint8_t> data, bool key) = 0;
    // Whether frames depend on the ones before them.
    virtual bool needs_key_frames() const { return false; }
    virtual DecodedPicture picture() const = 0;
    // The largest chunk a frame of this kind can need.
    virtual uint64_t max_chunk() const = 0;

    // Decoders that give their pictures in display order, later than the
    // chunks that made them (reordered B-frames), are fed instead: each call
    // says how many pictures came out (picture() shows the last), -1 on error.
    virtual bool delays_pictures() const { return false; }
    virtual int feed(std::span<const uint8_t>) { return -1; }
    // After the last chunk: the next picture still held (1), or none (0).
    virtual int drain() { return 0; }
    // Forgets everything fed so far (before starting again at a key frame).
    virtual bool restart() { return false; }
    // Whether pictures shown before a key frame may be coded after it and
    // depend on the frames before it (the decoder then drops them after a
    // jump): such streams are only decoded from their first frame on.
    virtual bool open_groups() const { return false; }
};

// Bits per pixel of the pictures a decoder of this format delivers.
uint32_t decoded_depth(const VideoFormat& v);

// H.264 in length-prefixed samples with its configuration record (avcC);
// null when the record is damaged.
std::unique_ptr<VideoDecoder> make_avc_decoder(const VideoFormat& v, std::span<const uint8_t> avc_config);

// HEVC with its configuration record (hvcC), AV1 with its (av1C); null when
// the record is damaged.
std::unique_ptr<VideoDecoder> make_hevc_decoder(const VideoFormat& v, std::span<const uint8_t> hevc_config);
std::unique_ptr<VideoDecoder> make_av1_decoder(const VideoFormat& v, std::span<const uint8_t> av1_config);
// MPEG-4 Visual with the stream headers of its esds (may be empty).
std::unique_ptr<VideoDecoder> make_mpeg4_decoder(const VideoFormat& v, std::span<const uint8_t> headers);

// Null when the kind is not one we decode.
std::unique_ptr<VideoDecoder> make_video_decoder(const VideoFormat& v);

// Motion JPEG through libjpeg-turbo (mjpeg_adapter.cpp): 24-bit blue-green-red
// pictures top row first.
class JpegFrames {
public:
    JpegFrames();
    ~JpegFrames();
    JpegFrames(const JpegFrames&) = delete;
    JpegFrames& operator=(const JpegFrames&) = delete;
    // Decodes a JPEG of exactly width x height into `bgr` (width * 3 bytes a row).
    bool decode(std::span<const uint8_t> jpeg, uint32_t width, uint32_t height, uint8_t* bgr);

private:
    void* handle_;
};

}  // namespace fw::avi
