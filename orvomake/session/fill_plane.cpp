// FILL-only plane coding.
#include "orvomake/session/fill_plane.h"

#include <bit>
#include <cstdlib>
#include <cstring>

namespace fw {
namespace {

constexpr int kTrees = 23;  // block types, sub-block types, 16 color contexts, colors, patterns, x, y, runs
constexpr uint32_t kBlockFill = 6;

// Packs fields least significant bit first into little-endian 32-bit words of
// a fixed buffer; remembers when the buffer was too small.
class BoundedBits {
public:
    explicit BoundedBits(std::span<uint8_t> out) : out_(out) {}

    void put(uint32_t v, int n) {
        acc_ |= (uint64_t{v} & ((uint64_t{1} << n) - 1)) << count_;
        count_ += n;
        if (count_ >= 32) {
            emit(static_cast<uint32_t>(acc_));
            acc_ >>= 32;
            count_ -= 32;
        }
    }
    // Pads to a word boundary; returns the byte count, 0 on overflow.
    uint32_t finish() {
        if (count_ > 0) put(0, 32 - count_);
        return overflow_ ? 0 : static_cast<uint32_t>(bytes_);
    }

private:
    void emit(uint32_t w) {
        if (bytes_ + 4 > out_.size()) {
            overflow_ = true;
            return;
        }
        for (int i = 0; i < 4; ++i) out_[bytes_ + i] = static_cast<uint8_t>(w >> (8 * i));
        bytes_ += 4;
    }

    std::span<uint8_t> out_;
    size_t bytes_ = 0;
    uint64_t acc_ = 0;
    int count_ = 0;
    bool overflow_ = false;
};

}  // namespace

int CountFieldBits(uint32_t n) {
    const int bits = std::bit_width(uint64_t{n} + 511);
    return bits > 15 ? 15 : bits;
}

uint32_t FillPlaneEncode(const uint8_t* src, uint32_t width, uint32_t height, std::span<uint8_t> out,
                         uint8_t* recon, uint64_t& error) {
    error = 0;
    const uint32_t bw = width / 8, bh = height / 8;
    if (bw == 0 || bh == 0) return 0;
    const int block_count_bits = CountFieldBits(bw);
    const int color_count_bits = CountFieldBits(64 * bw);
    // A row's chunk must be able to state its value count.
    if (bw >= (1u << block_count_bits) || bw >= (1u << color_count_bits)) return 0;

    BoundedBits bits(out);
    for (int t = 0; t < kTrees; ++t) bits.put(0, 4);  // table 0, identity order
    for (uint32_t by = 0; by < bh; ++by) {
        // Block types: flag 1, one value repeated for the row.
        bits.put(bw, block_count_bits);
        bits.put(1, 1);
        bits.put(kBlockFill, 4);
        if (by == 0) bits.put(0, CountFieldBits(width / 16));  // sub-block types: none
        // Colors: flag 0, one color per block, high nibble then low nibble.
        bits.put(bw, color_count_bits);
        bits.put(0, 1);
        for (uint32_t bx = 0; bx < bw; ++bx) {
            const uint8_t* b = src + size_t{by} * 8 * width + 8 * size_t{bx};
            uint32_t sum = 0;
            for (size_t y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) sum += b[y * width + x];
            const uint32_t color = (sum + 32) / 64;
            bits.put(color >> 4, 4);
            bits.put(color & 15, 4);
            uint8_t* r = recon + size_t{by} * 8 * width + 8 * size_t{bx};
            for (size_t y = 0; y < 8; ++y) {
                std::memset(r + y * width, static_cast<int>(color), 8);
                for (int x = 0; x < 8; ++x)
                    error += static_cast<uint64_t>(std::abs(int{b[y * width + x]} - int(color)));
            }
        }
        if (by == 0) {
            // Patterns, x offsets, y offsets, intra DC, inter DC, runs: none.
            const int widths[6] = {CountFieldBits(8 * bw), CountFieldBits(bw), CountFieldBits(bw),
                                   CountFieldBits(bw),     CountFieldBits(bw), CountFieldBits(48 * bw)};
            for (int w : widths) bits.put(0, w);
        }
    }
    return bits.finish();
}

}  // namespace fw
