// Uncompressed and RLE8 pictures, and the Motion JPEG decoder's picture.
#include "video_frames.h"

#include <algorithm>
#include <cstring>

#include <functional>

#include "../video/h264_decoder.h"
#include "../y4m/y4m_pixels.h"
#include "avi_file.h"

namespace fw::avi {

namespace {

// Compression values of the bitmap header.
constexpr uint32_t kRgb = 0, kRle8 = 1;
// Each side may reach kMaxSide while the pixel count stays within kMaxPixels: 16384 by 4096
// passes, 16384 by 8192 does not.
constexpr uint32_t kMaxSide = 16384;
constexpr uint64_t kMaxPixels = uint64_t{8192} * 8192;
// A Motion JPEG frame never needs more than a few bytes per pixel.
constexpr uint64_t kJpegBytesPerPixel = 8;

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24; }
uint32_t le16(const uint8_t* p) { return p[0] | p[1] << 8; }

bool is_mjpeg(uint32_t c) {
    return c == fourcc("MJPG") || c == fourcc("mjpg") || c == fourcc("AVRn") || c == fourcc("dmb1");
}

// Rows are padded to whole 32-bit words. For 5 pixels of 8 bits: 40 bits, (40 + 31) / 32 = 2
// words, so 8 bytes.
uint64_t row_bytes(uint32_t width, uint32_t bits) { return ((uint64_t{width} * bits + 31) / 32) * 4; }

// Uncompressed pictures are used where they lie in the chunk.
class RgbFrames final : public VideoDecoder {
public:
    explicit RgbFrames(const VideoFormat& v) : v_(v), stride_(row_bytes(v.width, v.bits)) {}

    // An empty chunk repeats the last frame, and returns false when there is none yet. Bytes past
    // stride * height are ignored. A shorter chunk fails and leaves the previous frame in place.
    bool decode(std::span<const uint8_t> data, bool) override {
        if (data.empty()) return !frame_.empty();
        if (data.size() < stride_ * v_.height) return false;
        frame_.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(stride_ * v_.height));
        return true;
    }
    DecodedPicture picture() const override {
        const auto pitch = static_cast<int32_t>(stride_);
        // Bottom-up rows are handed out from the last stored row with a negative pitch, so the
        // picture always reads top row first.
        if (v_.top_down) return {frame_.data(), pitch, v_.bits};
        return {frame_.data() + stride_ * (v_.height - 1), -pitch, v_.bits};
    }
    uint64_t max_chunk() const override { return stride_ * v_.height; }

private:
    VideoFormat v_;
    uint64_t stride_;
    std::vector<uint8_t> frame_;
};

// RLE8: runs of one index, literal runs padded to a word, and escapes for the
// end of a line, the end of the picture and a jump. Lines count from the
// bottom. A frame that is not a key frame changes only what it codes.
class Rle8Frames final : public VideoDecoder {
public:
    // Holds one palette index per pixel, all 0 at first.
    explicit Rle8Frames(const VideoFormat& v) : v_(v), picture_(size_t{v.width} * v.height, 0) {}

    bool decode(std::span<const uint8_t> d, bool key) override {
        if (d.empty()) return true;
        // A key frame starts from index 0 everywhere; other frames draw over the previous picture.
        if (key) std::fill(picture_.begin(), picture_.end(), 0);
        uint64_t x = 0, line = 0;
        size_t i = 0;
        // Each step takes a pair: a count with an index to repeat, or 0 with an escape code.
        while (d.size() - i >= 2) {
            const uint8_t count = d[i], value = d[i + 1];
            i += 2;
            if (count) {
                for (uint32_t k = 0; k < count; ++k) put(x++, line, value);
            } else if (value == 0) {
                x = 0, ++line;
            } else if (value == 1) {
                // Escape 1 ends the picture; any bytes after it are ignored.
                return true;
            } else if (value == 2) {
                if (d.size() - i < 2) return false;
                // Escape 2 moves right by the next byte and by the following byte in lines.
                x += d[i], line += d[i + 1];
                i += 2;
            } else {
                // Codes 3 and up are literal runs of that many indexes, padded to an even length:
                // 3 indexes take 4 bytes.
                if (d.size() - i < value) return false;
                for (uint32_t k = 0; k < value; ++k) put(x++, line, d[i + k]);
                i += value + (value & 1);
            }
        }
        return true;  // a picture without its end mark keeps what was coded
    }
    bool needs_key_frames() const override { return true; }
    DecodedPicture picture() const override {
        const uint32_t w = v_.width;
        // The picture starts at the last stored line with a negative pitch, so it reads top line
        // first.
        return {picture_.data() + size_t{w} * (v_.height - 1), -static_cast<int32_t>(w), 8};
    }
    // For example, 320 by 240 gives 320 * 240 * 2 + 65536 = 219136 bytes.
    uint64_t max_chunk() const override { return uint64_t{v_.width} * v_.height * 2 + 65536; }

private:
    // Pixels that a run or a jump places outside the picture are dropped.
    void put(uint64_t x, uint64_t line, uint8_t v) {
        if (x < v_.width && line < v_.height) picture_[line * v_.width + x] = v;
    }
    VideoFormat v_;
    std::vector<uint8_t> picture_;  // bottom line first, as coded
};

class MjpegFrames final : public VideoDecoder {
public:
    explicit MjpegFrames(const VideoFormat& v) : v_(v) {}
    bool decode(std::span<const uint8_t> data, bool) override {
        // The buffer is allocated at the first non-empty chunk. Any empty chunk after that returns
        // true and repeats whatever the buffer holds.
        if (data.empty()) return !picture_.empty();
        if (picture_.empty()) picture_.assign(size_t{v_.width} * v_.height * 3, 0);
        // Decodes straight into the buffer as BGR, 3 bytes per pixel, top row first. A frame whose
        // size differs from the stream header's fails.
        return jpeg_.decode(data, v_.width, v_.height, picture_.data());
    }
    DecodedPicture picture() const override {
        return {picture_.data(), static_cast<int32_t>(v_.width * 3), 24};
    }
    uint64_t max_chunk() const override {
        return uint64_t{v_.width} * v_.height * kJpegBytesPerPixel + 65536;
    }

private:
    VideoFormat v_;
    JpegFrames jpeg_;
    std::vector<uint8_t> picture_;
};

std::unique_ptr<fw::video::PictureDecoder> make_h264() { return fw::video::H264Decoder::create(); }

// Each code is built in the same byte order as fourcc(), first byte lowest, and compared with the
// given code.
bool is_mpeg4(uint32_t c) {
    for (const char* k :
         {"XVID", "xvid", "DIVX", "divx", "DX50", "dx50", "FMP4", "fmp4", "MP4V", "mp4v", "M4S2"})
        if (c == (uint32_t(uint8_t(k[0])) | uint32_t(uint8_t(k[1])) << 8 | uint32_t(uint8_t(k[2])) << 16 |
                  uint32_t(uint8_t(k[3])) << 24))
            return true;
    return false;
}

bool is_h264(uint32_t c) {
    return c == fourcc("H264") || c == fourcc("h264") || c == fourcc("X264") || c == fourcc("x264") ||
           c == fourcc("avc1") || c == fourcc("AVC1") || c == fourcc("DAVC");
}

using MakePictureDecoder = std::function<std::unique_ptr<fw::video::PictureDecoder>()>;

// H.264, HEVC and AV1 through their adapters; 4:2:0 pictures become 32-bit
// pixels the way Y4M input does.
class PlanarFrames final : public VideoDecoder {
public:
    // planes_ is sized for one Y4M frame of the stream's size. The decoder itself is made at the
    // first feed or at restart.
    PlanarFrames(const VideoFormat& v, MakePictureDecoder make)
        : v_(v), make_(std::move(make)), converter_(header_for(v)), planes_(header_for(v).frame_bytes()) {}
    // Samples of length-prefixed units (MP4): `parameter_sets` is the Annex B
    // form of the configuration's parameter sets. Length size 0: the samples
    // go to the decoder as they are, after the `parameter_sets` bytes.
    PlanarFrames(const VideoFormat& v, MakePictureDecoder make, uint32_t length_size,
                 std::vector<uint8_t> parameter_sets)
        : PlanarFrames(v, std::move(make)) {
        length_size_ = length_size;
        parameter_sets_ = std::move(parameter_sets);
    }

    // Pictures come through feed and drain, not through decode.
    bool decode(std::span<const uint8_t>, bool) override { return false; }
    bool needs_key_frames() const override { return true; }
    bool delays_pictures() const override { return true; }
    DecodedPicture picture() const override {
        return {reinterpret_cast<const uint8_t*>(picture_.data()), static_cast<int32_t>(v_.width * 4), 32};
    }
    uint64_t max_chunk() const override { return uint64_t{v_.width} * v_.height * 4 + 65536; }

    bool open_groups() const override { return open_groups_; }
    void set_open_groups() { open_groups_ = true; }

    // A new decoder has seen no parameter sets, so configured_ is cleared, and they go ahead of
    // the next sample fed.
    bool restart() override {
        decoder_ = make_();
        configured_ = false;
        return decoder_ != nullptr;
    }
    // Returns -1 on error, 0 when no picture came out, and 1 when picture() holds a new one.
    int feed(std::span<const uint8_t> data) override {
        if (!decoder_ && !restart()) return -1;
        if (data.empty()) return 0;
        if (length_size_) {
            if (!to_annex_b(data)) return -1;
            data = unit_;
        } else if (!configured_ && !parameter_sets_.empty()) {
            unit_ = parameter_sets_;
            unit_.insert(unit_.end(), data.begin(), data.end());
            configured_ = true;
            data = unit_;
        }
        fw::video::Planes p;
        return take(decoder_->decode(data, p), p);
    }
    int drain() override {
        if (!decoder_) return 0;
        fw::video::Planes p;
        const int got = take(decoder_->flush(p), p);
        // An error while flushing counts as no picture.
        return got < 0 ? 0 : got;
    }

private:
    // Length-prefixed units become start-code units; the parameter sets go
    // before the first sample a new decoder sees.
    bool to_annex_b(std::span<const uint8_t> d) {
        unit_.clear();
        if (!configured_) unit_ = parameter_sets_, configured_ = true;
        size_t i = 0;
        while (i < d.size()) {
            if (d.size() - i < length_size_) return false;
            uint64_t n = 0;
            // The length is big-endian. With length size 4, the bytes 00 00 00 02 AA BB become 00
            // 00 00 01 AA BB. The method returns false when a prefix or a unit runs past the
            // chunk.
            for (uint32_t k = 0; k < length_size_; ++k) n = n << 8 | d[i + k];
            i += length_size_;
            if (n > d.size() - i) return false;
            unit_.insert(unit_.end(), {0, 0, 0, 1});
            unit_.insert(unit_.end(), d.begin() + static_cast<std::ptrdiff_t>(i),
                         d.begin() + static_cast<std::ptrdiff_t>(i + n));
            i += n;
        }
        return true;
    }

    // Only the size is set; every other header field keeps its default.
    static fw::tools::y4m::Header header_for(const VideoFormat& v) {
        fw::tools::y4m::Header h;
        h.width = v.width, h.height = v.height;
        return h;
    }
    int take(fw::video::PictureDecoder::Result r, const fw::video::Planes& p) {
        using R = fw::video::PictureDecoder::Result;
        if (r == R::error) return -1;
        if (r == R::none) return 0;
        // A picture whose size differs from the stream header's is refused, not scaled.
        if (p.width != v_.width || p.height != v_.height) return -1;
        // The planes one after the other, as a Y4M frame holds them.
        const uint32_t cw = (v_.width + 1) / 2, ch = (v_.height + 1) / 2;
        uint8_t* out = planes_.data();
        auto copy = [&](const uint8_t* src, uint32_t stride, uint32_t w, uint32_t h) {
            for (uint32_t y = 0; y < h; ++y, out += w) std::memcpy(out, src + size_t{y} * stride, w);
        };
        copy(p.y, p.y_stride, v_.width, v_.height);
        copy(p.u, p.uv_stride, cw, ch);
        copy(p.v, p.uv_stride, cw, ch);
        // Allocated at the first picture, with one 32-bit pixel per picture pixel.
        if (picture_.empty()) picture_.assign(size_t{v_.width} * v_.height, 0);
        converter_.convert(planes_, picture_.data(), v_.width);
        return 1;
    }

    VideoFormat v_;
    MakePictureDecoder make_;
    fw::tools::y4m::PixelConverter converter_;
    std::unique_ptr<fw::video::PictureDecoder> decoder_;
    std::vector<uint8_t> planes_;
    std::vector<uint32_t> picture_;
    uint32_t length_size_ = 0;  // 0: Annex B samples
    std::vector<uint8_t> parameter_sets_, unit_;
    bool configured_ = false;
    bool open_groups_ = false;
};

}  // namespace

bool parse_video_format(std::span<const uint8_t> f, VideoFormat& v) {
    if (f.size() < 40) return false;
    const uint32_t header = le32(&f[0]);
    const auto height = static_cast<int32_t>(le32(&f[8]));
    const auto width = static_cast<int32_t>(le32(&f[4]));
    // Offsets are those of BITMAPINFOHEADER, whose first field is its own size, with the palette
    // after it. A negative height marks a top-down picture; INT32_MIN has no positive counterpart
    // and is refused.
    if (header < 40 || header > f.size() || width <= 0 || height == 0 || height == INT32_MIN) return false;
    v.width = static_cast<uint32_t>(width);
    v.height = static_cast<uint32_t>(height < 0 ? -height : height);
    v.top_down = height < 0;
    v.bits = le16(&f[14]);
    v.compression = le32(&f[16]);
    if (v.width > kMaxSide || v.height > kMaxSide || uint64_t{v.width} * v.height > kMaxPixels) return false;
    // For 8 bits or fewer, the color count comes from offset 32, and 0 or more than 256 means 256.
    // Entries that the format's bytes do not hold are left unchanged. Each entry is stored blue,
    // green, red and is copied as red, green, blue.
    if (v.bits <= 8) {
        uint32_t colours = le32(&f[32]);
        if (colours == 0 || colours > 256) colours = 256;
        const size_t table = std::min<size_t>(colours, (f.size() - header) / 4);
        for (size_t i = 0; i < table; ++i) {
            const uint8_t* e = &f[header + i * 4];
            v.palette[i * 3] = e[2], v.palette[i * 3 + 1] = e[1], v.palette[i * 3 + 2] = e[0];
        }
    }
    return true;
}

uint32_t decoded_depth(const VideoFormat& v) {
    // Bits per pixel of what the decoders deliver: 32 from the planar decoders, 24 from Motion
    // JPEG, 8-bit indexes from RLE8, and the stored depth otherwise.
    if (is_h264(v.compression) || is_mpeg4(v.compression)) return 32;
    return is_mjpeg(v.compression) ? 24 : v.compression == kRle8 ? 8 : v.bits;
}

std::unique_ptr<VideoDecoder> make_avc_decoder(const VideoFormat& v, std::span<const uint8_t> c) {
    // AVCDecoderConfigurationRecord: version, profile, compatibility, level,
    // length size - 1, then the sequence and the picture parameter sets.
    if (c.size() < 7 || c[0] != 1) return nullptr;
    // The low two bits hold the length size minus one: 0xFF gives 4.
    const uint32_t length_size = (c[4] & 3) + 1;
    std::vector<uint8_t> sets;
    size_t i = 5;
    for (int kind = 0; kind < 2; ++kind) {
        if (i >= c.size()) return nullptr;
        // The sequence parameter set count sits in the low five bits; the picture parameter set
        // count is a whole byte.
        const uint32_t count = kind == 0 ? c[i] & 31 : c[i];
        ++i;
        for (uint32_t k = 0; k < count; ++k) {
            if (c.size() - i < 2) return nullptr;
            const size_t n = size_t{c[i]} << 8 | c[i + 1];
            i += 2;
            if (n > c.size() - i) return nullptr;
            // Each set gets a four-byte start code, so the collected sets can go unchanged ahead
            // of the first sample.
            sets.insert(sets.end(), {0, 0, 0, 1});
            sets.insert(sets.end(), c.begin() + static_cast<std::ptrdiff_t>(i),
                        c.begin() + static_cast<std::ptrdiff_t>(i + n));
            i += n;
        }
    }
    return std::make_unique<PlanarFrames>(v, make_h264, length_size, std::move(sets));
}

std::unique_ptr<VideoDecoder> make_hevc_decoder(const VideoFormat& v, std::span<const uint8_t> c) {
    // HEVCDecoderConfigurationRecord: 22 bytes (length size - 1 in the low
    // bits of the last), then arrays of parameter sets by NAL type.
    if (c.size() < 23 || c[0] != 1) return nullptr;
    // Byte 21 holds the length size minus one, and byte 22 the number of arrays.
    const uint32_t length_size = (c[21] & 3) + 1;
    std::vector<uint8_t> sets;
    size_t i = 23;
    for (uint32_t a = 0, arrays = c[22]; a < arrays; ++a) {
        // Each array starts with one byte of NAL type, then a two-byte big-endian count of sets.
        if (c.size() - i < 3) return nullptr;
        const uint32_t count = uint32_t{c[i + 1]} << 8 | c[i + 2];
        i += 3;
        for (uint32_t k = 0; k < count; ++k) {
            if (c.size() - i < 2) return nullptr;
            const size_t n = size_t{c[i]} << 8 | c[i + 1];
            i += 2;
            if (n > c.size() - i) return nullptr;
            sets.insert(sets.end(), {0, 0, 0, 1});
            sets.insert(sets.end(), c.begin() + static_cast<std::ptrdiff_t>(i),
                        c.begin() + static_cast<std::ptrdiff_t>(i + n));
            i += n;
        }
    }
    return std::make_unique<PlanarFrames>(v, fw::video::make_hevc_decoder, length_size, std::move(sets));
}

// Decoder-specific information over 4096 bytes is refused. With length size 0, the information
// goes once ahead of the first sample, and open groups are set as for MPEG-4 without it.
std::unique_ptr<VideoDecoder> make_mpeg4_decoder(const VideoFormat& v, std::span<const uint8_t> c) {
    // The decoder-specific information is the stream's headers (VOL), which
    // go before the first sample.
    if (c.size() > 4096) return nullptr;
    const uint32_t w = v.width, h = v.height;
    auto d = std::make_unique<PlanarFrames>(
        v, [w, h] { return fw::video::make_mpeg4_decoder(w, h); }, 0,
        std::vector<uint8_t>(c.begin(), c.end()));
    d->set_open_groups();
    return d;
}

std::unique_ptr<VideoDecoder> make_av1_decoder(const VideoFormat& v, std::span<const uint8_t> c) {
    // AV1CodecConfigurationRecord: marker and version 1, three more bytes,
    // then OBUs (a sequence header) that go before the first sample.
    if (c.size() < 4 || c[0] != 0x81) return nullptr;
    // The four-byte configuration header is skipped; the OBUs after it go once ahead of the first
    // sample.
    return std::make_unique<PlanarFrames>(v, fw::video::make_av1_decoder, 0,
                                          std::vector<uint8_t>(c.begin() + 4, c.end()));
}

std::unique_ptr<VideoDecoder> make_video_decoder(const VideoFormat& v) {
    // Uncompressed pictures of 8, 16, 24 or 32 bits only; other depths get no decoder.
    if (v.compression == kRgb && (v.bits == 8 || v.bits == 16 || v.bits == 24 || v.bits == 32))
        return std::make_unique<RgbFrames>(v);
    // RLE8 pictures are always stored bottom-up.
    if (v.compression == kRle8 && v.bits == 8 && !v.top_down) return std::make_unique<Rle8Frames>(v);
    if (is_mjpeg(v.compression)) return std::make_unique<MjpegFrames>(v);
    // H.264 without a configuration record: samples go to the decoder as Annex B, with no
    // parameter sets put in front.
    if (is_h264(v.compression)) return std::make_unique<PlanarFrames>(v, make_h264);
    if (is_mpeg4(v.compression)) {
        const uint32_t w = v.width, h = v.height;
        auto d = std::make_unique<PlanarFrames>(v, [w, h] { return fw::video::make_mpeg4_decoder(w, h); });
        d->set_open_groups();
        return d;
    }
    // Other codes get no decoder here. HEVC and AV1 are made only by their functions above, from a
    // configuration record.
    return nullptr;
}

}  // namespace fw::avi
