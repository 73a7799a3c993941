// The chunk kinds a flic frame is made of. Counts and offsets come from the
// file, so every pixel goes through a canvas that drops what falls outside,
// and every byte comes through a reader that stops at the chunk's end.
#include "flic_chunks.h"

#include <algorithm>
#include <cstring>

#include "../still/byte_reader.h"

namespace fw::flic {

namespace {

using Reader = fw::still::ByteReader;

class Painter {
public:
    explicit Painter(const Canvas& c) : c_(c) {}
    void put(uint64_t x, uint64_t y, uint8_t v) const {
        if (x < c_.width && y < c_.height) c_.pixels[y * c_.pitch + x] = v;
    }
    uint32_t width() const { return c_.width; }
    uint32_t height() const { return c_.height; }
    void clear() const {
        for (uint32_t y = 0; y < c_.height; ++y) std::memset(c_.pixels + size_t{y} * c_.pitch, 0, c_.width);
    }

private:
    Canvas c_;
};

int8_t s8(Reader& r) { return static_cast<int8_t>(r.u8()); }

// Colour packets: skip entries, then a count of R, G, B triplets (0 means
// 256). 64-level values are widened so that 63 becomes 255.
void colours(Reader& r, std::span<uint8_t, 768> palette, bool six_bit) {
    const uint32_t packets = r.u16();
    uint32_t index = 0;
    for (uint32_t p = 0; p < packets && r.ok(); ++p) {
        index += r.u8();
        uint32_t n = r.u8();
        if (n == 0) n = 256;
        for (uint32_t i = 0; i < n && r.left() >= 3; ++i, ++index) {
            uint8_t rgb[3];
            for (uint8_t& v : rgb) {
                v = static_cast<uint8_t>(r.u8());
                if (six_bit) v = static_cast<uint8_t>(((v & 63) << 2) | ((v & 63) >> 4));
            }
            if (index < 256) std::memcpy(&palette[size_t{index} * 3], rgb, 3);
        }
    }
}

// Word-oriented delta: per line, optional skip-lines and last-pixel words,
// then packets of a column skip and a signed count of words (positive:
// literal words, negative: one word repeated).
void delta_flc(Reader& r, const Painter& p) {
    const uint32_t lines = r.u16();
    uint64_t y = 0;
    for (uint32_t l = 0; l < lines && r.ok() && y < p.height(); ++l, ++y) {
        uint32_t packets = 0;
        for (;;) {
            const uint32_t w = r.u16();
            if (!r.ok()) return;
            if ((w & 0xC000) == 0xC000) {
                y += 0x10000 - w;
            } else if ((w & 0xC000) == 0x8000) {
                p.put(p.width() - 1, y, static_cast<uint8_t>(w));
            } else if ((w & 0xC000) == 0) {
                packets = w;
                break;
            } else {
                return;  // 01 in the top bits means nothing: the chunk is damaged
            }
        }
        uint64_t x = 0;
        for (uint32_t k = 0; k < packets && r.ok(); ++k) {
            x += r.u8();
            const int32_t count = s8(r);
            if (count >= 0) {
                for (int32_t i = 0; i < count * 2 && r.ok(); ++i) p.put(x++, y, static_cast<uint8_t>(r.u8()));
            } else {
                const uint8_t a = static_cast<uint8_t>(r.u8()), b = static_cast<uint8_t>(r.u8());
                if (!r.ok()) return;
                for (int32_t i = 0; i < -count; ++i) p.put(x++, y, a), p.put(x++, y, b);
            }
        }
    }
}

// Byte-oriented delta: first line, line count, then per line packets of a
// column skip and a signed count (positive: literal bytes, negative: one byte
// repeated).
void delta_fli(Reader& r, const Painter& p) {
    const uint64_t first = r.u16();
    const uint32_t lines = r.u16();
    for (uint32_t l = 0; l < lines && r.ok(); ++l) {
        const uint64_t y = first + l;
        const uint32_t packets = r.u8();
        uint64_t x = 0;
        for (uint32_t k = 0; k < packets && r.ok(); ++k) {
            x += r.u8();
            const int32_t count = s8(r);
            if (count >= 0) {
                for (int32_t i = 0; i < count && r.ok(); ++i) p.put(x++, y, static_cast<uint8_t>(r.u8()));
            } else {
                const uint8_t v = static_cast<uint8_t>(r.u8());
                if (!r.ok()) return;
                for (int32_t i = 0; i < -count; ++i) p.put(x++, y, v);
            }
        }
    }
}

// Byte run: every line is decoded until its width is filled (the packet
// count byte at the start of the line is not trusted); positive counts repeat
// one byte, negative ones are literal bytes.
void byte_run(Reader& r, const Painter& p) {
    for (uint32_t y = 0; y < p.height() && r.ok(); ++y) {
        r.u8();
        uint64_t x = 0;
        while (x < p.width() && r.ok()) {
            const int32_t count = s8(r);
            if (count > 0) {
                const uint8_t v = static_cast<uint8_t>(r.u8());
                if (!r.ok()) return;
                for (int32_t i = 0; i < count; ++i) p.put(x++, y, v);
            } else {
                for (int32_t i = 0; i < -count && r.ok(); ++i) p.put(x++, y, static_cast<uint8_t>(r.u8()));
            }
        }
    }
}

void copy(Reader& r, const Painter& p) {
    for (uint32_t y = 0; y < p.height(); ++y)
        for (uint32_t x = 0; x < p.width(); ++x) {
            if (r.left() == 0) return;
            p.put(x, y, static_cast<uint8_t>(r.u8()));
        }
}

}  // namespace

bool draw_frame(std::span<const uint8_t> body, uint32_t chunks, const Canvas& canvas,
                std::span<uint8_t, 768> palette) {
    const Painter painter(canvas);
    bool new_palette = false;
    size_t pos = 0;
    for (uint32_t c = 0; c < chunks && body.size() - pos >= 6; ++c) {
        Reader head(body.subspan(pos, 6));
        const uint32_t size = head.u32();
        const uint32_t type = head.u16();
        if (size < 6) break;  // a chunk never shorter than its own header
        const size_t end = pos + std::min<uint64_t>(size, body.size() - pos);
        Reader r(body.subspan(pos + 6, end - pos - 6));
        switch (type) {
            case kColour256:
            case kColour64:
                colours(r, palette, type == kColour64);
                new_palette = true;
                break;
            case kDeltaFlc:
                delta_flc(r, painter);
                break;
            case kDeltaFli:
                delta_fli(r, painter);
                break;
            case kBlack:
                painter.clear();
                break;
            case kByteRun:
                byte_run(r, painter);
                break;
            case kCopy:
                copy(r, painter);
                break;
            default:
                break;  // stamps, masks and the rest draw nothing here
        }
        pos = end;
    }
    return new_palette;
}

}  // namespace fw::flic
