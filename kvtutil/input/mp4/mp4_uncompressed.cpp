// Pictures stored whole in each sample of a QuickTime/MP4 track: uncompressed
// RGB ('raw ' at 1, 2, 4 and 8 bits with the description's colour table, 16-bit
// 5-5-5, 24 and 32 bits), packed 4:2:2 ('2vuy', 'yuv2', 'v210') and PNG. All come out
// as 32-bit blue-green-red-alpha pixels, top row first.
#include "mp4_uncompressed.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "../still/still_codec.h"
#include "../y4m/y4m_pixels.h"

namespace fw::mp4 {

using fw::avi::DecodedPicture;
using fw::avi::VideoDecoder;

namespace {

// Rows of uncompressed samples may be padded: the row length is the sample
// size over the height when that holds a whole row, else the packed length.
uint64_t row_stride(uint64_t sample, uint64_t packed_row, uint32_t height) {
    const uint64_t padded = sample / height;
    return padded >= packed_row ? padded : packed_row;
}

class PixelFrames : public VideoDecoder {
public:
    PixelFrames(uint32_t width, uint32_t height) : width_(width), height_(height) {}
    bool decode(std::span<const uint8_t> data, bool) override {
        if (data.empty()) return !pixels_.empty();
        return unpack(data);
    }
    DecodedPicture picture() const override {
        return {reinterpret_cast<const uint8_t*>(pixels_.data()), static_cast<int32_t>(width_ * 4), 32};
    }

protected:
    // Called once the sample is known to hold a picture: the picture is only
    // allocated for a sample that fills it.
    virtual bool unpack(std::span<const uint8_t> data) = 0;
    uint32_t* row(uint32_t y) {
        if (pixels_.empty()) pixels_.assign(size_t{width_} * height_, 0);
        return pixels_.data() + size_t{y} * width_;
    }

    uint32_t width_, height_;

private:
    std::vector<uint32_t> pixels_;
};

constexpr uint32_t bgra(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) {
    return a << 24 | r << 16 | g << 8 | b;
}

// 'raw ': big-endian RGB of the given depth, indices into the colour table
// at 8 bits and below.
class RawFrames final : public PixelFrames {
public:
    RawFrames(uint32_t width, uint32_t height, uint32_t bits, std::span<const uint8_t> colours)
        : PixelFrames(width, height), bits_(bits), packed_row_((uint64_t{width} * bits + 7) / 8) {
        // Indices beyond the table show black.
        palette_.fill(bgra(0, 0, 0));
        for (size_t i = 0; i < palette_.size() && i * 3 + 2 < colours.size(); ++i)
            palette_[i] = bgra(colours[i * 3], colours[i * 3 + 1], colours[i * 3 + 2]);
    }
    uint64_t max_chunk() const override { return packed_row_ * height_ * 2 + 65536; }

private:
    bool unpack(std::span<const uint8_t> d) override {
        if (d.size() < packed_row_ * height_) return false;
        const uint64_t stride = row_stride(d.size(), packed_row_, height_);
        for (uint32_t y = 0; y < height_; ++y) unpack_row(d.data() + stride * y, row(y));
        return true;
    }
    void unpack_row(const uint8_t* s, uint32_t* out) const {
        switch (bits_) {
            case 32:
                for (uint32_t x = 0; x < width_; ++x, s += 4) out[x] = bgra(s[1], s[2], s[3], s[0]);
                break;
            case 24:
                for (uint32_t x = 0; x < width_; ++x, s += 3) out[x] = bgra(s[0], s[1], s[2]);
                break;
            case 16:
                for (uint32_t x = 0; x < width_; ++x, s += 2) {
                    const uint32_t v = uint32_t{s[0]} << 8 | s[1];
                    out[x] = bgra(five_to_eight(v >> 10), five_to_eight(v >> 5), five_to_eight(v));
                }
                break;
            default: {  // 1, 2, 4 or 8 bits, first pixel in the high bits
                const uint32_t per_byte = 8 / bits_, mask = (1u << bits_) - 1;
                for (uint32_t x = 0; x < width_; ++x) {
                    const uint32_t shift = 8 - bits_ * (x % per_byte + 1);
                    out[x] = palette_[(s[x / per_byte] >> shift) & mask];
                }
            }
        }
    }
    static uint32_t five_to_eight(uint32_t v) {
        v &= 31;
        return v << 3 | v >> 2;
    }

    uint32_t bits_;
    uint64_t packed_row_;
    std::array<uint32_t, 256> palette_{};
};

// Packed 4:2:2: '2vuy' is Cb Y0 Cr Y1 and 'yuv2' is Y0 Cb Y1 Cr with chroma
// stored as signed values, two pixels in four bytes; 'v210' holds six pixels
// in four little-endian words of three 10-bit values (Cb0 Y0 Cr0, Y1 Cb2 Y2,
// Cr2 Y3 Cb4, Y4 Cr4 Y5), rounded here to 8 bits. Chroma is repeated for both
// pixels of a pair and converted like 4:4:4 video.
enum class Packing { uyvy, yuv2, v210 };

class PackedYuvFrames final : public PixelFrames {
public:
    PackedYuvFrames(uint32_t width, uint32_t height, Packing packing)
        : PixelFrames(width, height),
          packing_(packing),
          packed_row_(packing == Packing::v210 ? uint64_t{(width + 5) / 6} * 16
                                               : uint64_t{(width + 1) / 2} * 4),
          converter_(header(width, height)),
          row_(size_t{(width + 5) / 6} * 6 * 2) {}
    uint64_t max_chunk() const override { return packed_row_ * height_ * 2 + 65536; }

private:
    static fw::tools::y4m::Header header(uint32_t width, uint32_t height) {
        fw::tools::y4m::Header h;
        h.width = width, h.height = height, h.chroma = fw::tools::y4m::Chroma::c444;
        return h;
    }
    // One stored row as Cb Y Cr Y ... 8-bit samples in row_.
    void unpack_row(const uint8_t* s) {
        uint8_t* out = row_.data();
        const uint32_t pairs = (width_ + 1) / 2;
        if (packing_ == Packing::uyvy) {
            std::memcpy(out, s, size_t{pairs} * 4);
        } else if (packing_ == Packing::yuv2) {
            for (uint32_t p = 0; p < pairs; ++p, s += 4, out += 4) {
                out[0] = static_cast<uint8_t>(s[1] ^ 0x80), out[1] = s[0];
                out[2] = static_cast<uint8_t>(s[3] ^ 0x80), out[3] = s[2];
            }
        } else {
            // Each group's twelve values are already in Cb Y Cr Y order.
            for (uint32_t g = 0; g < (width_ + 5) / 6; ++g, s += 16) {
                for (size_t w = 0; w < 4; ++w) {
                    const uint32_t word =
                        s[4 * w] | s[4 * w + 1] << 8 | s[4 * w + 2] << 16 | uint32_t{s[4 * w + 3]} << 24;
                    for (int k = 0; k < 3; ++k)
                        *out++ = static_cast<uint8_t>(
                            std::min<uint32_t>((((word >> (10 * k)) & 1023) + 2) >> 2, 255));
                }
            }
        }
    }
    bool unpack(std::span<const uint8_t> d) override {
        if (d.size() < packed_row_ * height_) return false;
        const uint64_t stride = row_stride(d.size(), packed_row_, height_);
        const size_t plane = size_t{width_} * height_;
        if (planes_.empty()) planes_.assign(plane * 3, 0);
        uint8_t* ys = planes_.data();
        uint8_t* cbs = ys + plane;
        uint8_t* crs = cbs + plane;
        for (uint32_t y = 0; y < height_; ++y) {
            unpack_row(d.data() + stride * y);
            const uint8_t* s = row_.data();
            const size_t at = size_t{y} * width_;
            for (uint32_t x = 0; x < width_; x += 2, s += 4) {
                const bool pair = x + 1 < width_;
                ys[at + x] = s[1];
                cbs[at + x] = s[0], crs[at + x] = s[2];
                if (pair) ys[at + x + 1] = s[3], cbs[at + x + 1] = s[0], crs[at + x + 1] = s[2];
            }
        }
        converter_.convert(planes_, row(0), width_);
        return true;
    }

    Packing packing_;
    uint64_t packed_row_;
    fw::tools::y4m::PixelConverter converter_;
    std::vector<uint8_t> planes_;  // Y, Cb, Cr, each width x height
    std::vector<uint8_t> row_;     // one row as Cb Y Cr Y
};

// PNG through the still adapter; each sample is a whole PNG file of the
// track's size.
class PngFrames final : public PixelFrames {
public:
    using PixelFrames::PixelFrames;
    // Compressed pictures are smaller than raw ones but for a few bytes of
    // framing; allow twice the raw size.
    uint64_t max_chunk() const override { return uint64_t{width_} * height_ * 8 + 65536; }

private:
    bool unpack(std::span<const uint8_t> d) override {
        if (fw::still::png_decode_bgra(d, picture_) != IMAGEKIT_OK) return false;
        if (picture_.width != width_ || picture_.height != height_) return false;
        std::memcpy(row(0), picture_.pixels.data(), size_t{width_} * height_ * 4);
        return true;
    }
    fw::still::Picture picture_;
};

}  // namespace

std::unique_ptr<VideoDecoder> make_uncompressed_decoder(const Track& t) {
    const uint32_t w = t.width, h = t.height;
    switch (t.format) {
        case box_type("raw "):
            if (t.depth == 24 || t.depth == 32 || t.depth == 16)
                return std::make_unique<RawFrames>(w, h, t.depth, std::span<const uint8_t>{});
            if ((t.depth == 1 || t.depth == 2 || t.depth == 4 || t.depth == 8) && !t.colours.empty())
                return std::make_unique<RawFrames>(w, h, t.depth, t.colours);
            return nullptr;  // indexed without a colour table of its own
        case box_type("2vuy"):
            return std::make_unique<PackedYuvFrames>(w, h, Packing::uyvy);
        case box_type("yuv2"):
            return std::make_unique<PackedYuvFrames>(w, h, Packing::yuv2);
        case box_type("v210"):
            return std::make_unique<PackedYuvFrames>(w, h, Packing::v210);
        case box_type("png "):
            return std::make_unique<PngFrames>(w, h);
        default:
            return nullptr;
    }
}

}  // namespace fw::mp4
