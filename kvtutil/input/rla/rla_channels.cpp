// Decoding RLA scanlines: run-length byte channels for the colours and the
// matte, then the auxiliary channels, each shown in its panel.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "rla_reader.h"

namespace fw::rla {

namespace {

// Byte channels each auxiliary channel (in letter order) is made of.
constexpr uint32_t kAuxBytes[] = {4, 1, 2, 8, 4, 4, 1, 3, 2, 3, 3, 8, 3, 2};
// 14 auxiliary channels, one per bit of aux_mask.
constexpr uint32_t kAuxCount = sizeof(kAuxBytes) / sizeof(kAuxBytes[0]);

// Reads run-length channels from one scanline's data, which ends at the end
// of the data block.
class Channels {
public:
    // pos is where this scanline starts; size is the end of the whole data block, not of the
    // scanline.
    Channels(const uint8_t* data, size_t size, size_t pos, uint32_t width)
        : data_(data), size_(size), pos_(pos), width_(width) {}

    // Decodes one channel into every `step`-th byte from `out` (width values).
    void decode(uint8_t* out, size_t step) {
        // With fewer than two bytes left, the channel is marked exhausted and out is left
        // untouched, keeping the zeros rla_read wrote.
        if (size_ - pos_ < 2) {
            pos_ = size_;
            return;
        }
        // A big-endian 16-bit byte count; for example, 0x01 0x02 gives 258.
        size_t count = size_t{data_[pos_]} << 8 | data_[pos_ + 1];
        pos_ += 2;
        // The count is clamped to the remaining data, so a bad count cannot read past the block.
        const size_t end = pos_ + std::min(count, size_ - pos_);
        uint32_t x = 0;
        while (x < width_ && pos_ < end) {
            // A negative control byte -n copies n literal bytes, and a non-negative c repeats the
            // next byte c + 1 times; 0xFD copies 3 bytes, and 0x04 repeats one byte 5 times.
            const auto c = static_cast<int8_t>(data_[pos_++]);
            if (c < 0) {
                // Both runs stop at width, so pixels beyond the row are dropped.
                for (int i = 0; i < -c && x < width_ && pos_ < end; ++i)
                    out[size_t{x++} * step] = data_[pos_++];
            } else if (pos_ < end) {
                const uint8_t v = data_[pos_++];
                for (int i = 0; i <= c && x < width_; ++i) out[size_t{x++} * step] = v;
            }
        }
    }

private:
    const uint8_t* data_;
    size_t size_, pos_;
    uint32_t width_;
};

// Four byte channels make one big-endian 32-bit word per pixel.
void words(Channels& ch, std::vector<uint32_t>& scratch, uint32_t width) {
    // Zeroed, so channels that run out of data leave zero bytes.
    std::vector<uint8_t> bytes(size_t{width} * 4, 0);
    // Byte channel b fills byte b of each pixel, and the first channel becomes the most
    // significant byte.
    for (int b = 0; b < 4; ++b) ch.decode(bytes.data() + b, 4);
    for (uint32_t x = 0; x < width; ++x)
        scratch[x] = uint32_t{bytes[x * 4]} << 24 | uint32_t{bytes[x * 4 + 1]} << 16 |
                     uint32_t{bytes[x * 4 + 2]} << 8 | bytes[x * 4 + 3];
}

// memcpy copies the bit pattern into a float.
float as_float(uint32_t w) {
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

// Writes only byte 3 of each 4-byte panel pixel.
void float_panel(const std::vector<uint32_t>& v, uint8_t* panel, uint32_t width, float lo, float hi) {
    for (uint32_t x = 0; x < width; ++x) panel[size_t{x} * 4 + 3] = float_to_byte(as_float(v[x]), lo, hi);
}

// Writes bytes 0 to 2 with bits shift to shift + 7 of each word; for example, shift 22 takes bits
// 22 to 29.
void grey_panel(const std::vector<uint32_t>& v, uint8_t* panel, uint32_t width, uint32_t shift) {
    for (uint32_t x = 0; x < width; ++x) {
        const auto g = static_cast<uint8_t>(v[x] >> shift);
        std::memset(panel + size_t{x} * 4, g, 3);
    }
}

// A row holds side-by-side panels, each w x 4 bytes wide; panel 1 is the colour picture and panel
// n starts at (n - 1) x w x 4.
void decode_row(const RlaReader& r, Channels& ch, uint8_t* row, std::vector<uint32_t>& scratch) {
    const uint32_t w = r.width;
    // RLA stores red, green and blue in that order: red is byte 2 of a pixel.
    for (int c = 0; c < 3; ++c) ch.decode(row + 2 - c, 4);
    if (r.has_matte) ch.decode(row + 3, 4);
    auto panel = [&](uint32_t n) { return row + size_t{n - 1} * w * 4; };
    // When Z occupies panel 2, the U and V panels move one to the right.
    const uint32_t v_panel = (r.aux_mask & kAuxZ) ? 3 : 2;
    std::vector<uint32_t> u(w);
    // Channels follow one another in bit order, so every present channel must be consumed for
    // later ones to be found, shown or not.
    for (uint32_t bit = 0; bit < kAuxCount; ++bit) {
        if (!(r.aux_mask & (1u << bit))) continue;
        if (1u << bit == kAuxZ) {
            words(ch, scratch, w);
            // A reversed range: 0 or above gives 0, and -1000 or below gives 255; -500 gives -500
            // x 255 / -1000 + 0.5 = 128.
            float_panel(scratch, panel(2), w, 0.0f, -1000.0f);
        } else if (1u << bit == kAuxU) {
            // The first word set goes to u and is shown in panel v_panel + 1; the second is shown
            // in v_panel.
            words(ch, u, w);
            words(ch, scratch, w);
            float_panel(scratch, panel(v_panel), w, 0.0f, 1.0f);
            float_panel(u, panel(v_panel + 1), w, 0.0f, 1.0f);
        } else if (1u << bit == kAuxN) {
            words(ch, scratch, w);
            grey_panel(scratch, panel(2), w, 22);
            grey_panel(scratch, panel(3), w, 12);
            grey_panel(scratch, panel(4), w, 2);
        } else {
            // Unshown channels are decoded into a throwaway row, kAuxBytes[bit] byte channels
            // each.
            std::vector<uint8_t> dropped(w);
            for (uint32_t k = 0; k < kAuxBytes[bit]; ++k) ch.decode(dropped.data(), 1);
        }
    }
}

}  // namespace

// NaN maps to 0, and the ends clamp in either direction; for example, 0.5 in 0 to 1 gives 128.
uint8_t float_to_byte(float v, float lo, float hi) {
    if (std::isnan(v)) return 0;
    if (lo < hi) {
        if (v <= lo) return 0;
        if (v >= hi) return 255;
    } else {
        if (v >= lo) return 0;
        if (v <= hi) return 255;
    }
    const float scaled = (v - lo) * 255.0f / (hi - lo) + 0.5f;
    return static_cast<uint8_t>(std::clamp(std::nearbyint(scaled), 0.0f, 255.0f));
}

// Reads the whole data block once, then decodes each row from its scanline offset; it returns
// false on allocation failure, a short read or any offset outside the data.
bool rla_read(RlaReader& r, uint8_t* picture, uint32_t pitch) {
    std::vector<uint8_t> data;
    std::vector<uint32_t> scratch;
    // Sizes come from the header, so a failed allocation returns false instead of throwing.
    try {
        data.resize(r.data_size);
        scratch.resize(r.width);
    } catch (const std::bad_alloc&) {
        return false;
    }
    KVTFileSetPos(r.file.get(), r.data_offset);
    // KVTFileGet takes a 32-bit count, so larger blocks are refused.
    if (r.data_size > UINT32_MAX ||
        KVTFileGet(r.file.get(), data.data(), static_cast<uint32_t>(r.data_size)) != r.data_size)
        return false;
    bool whole = true;
    for (uint32_t y = 0; y < r.height; ++y) {
        uint8_t* row = picture + size_t{y} * pitch;
        // Each row is cleared over output_width pixels, so missing or short channels show as zero.
        std::memset(row, 0, size_t{r.output_width} * 4);
        // A bad offset leaves that row blank; the other rows are still decoded, and the result is
        // false.
        if (r.scanlines[y] >= data.size()) {
            whole = false;
            continue;
        }
        // Bounded by the whole block, a scanline may run into the next one's bytes but never past
        // the buffer.
        Channels ch(data.data(), data.size(), r.scanlines[y], r.width);
        decode_row(r, ch, row, scratch);
    }
    return whole;
}

}  // namespace fw::rla
