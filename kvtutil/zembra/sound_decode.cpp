// Delta-coded sound: a format field, one byte tree per channel and byte of
// the delta, the first sample of each channel, then per sample frame each
// channel's delta added to its previous sample.
#include "kvtutil/zembra/sound_decode.h"

#include <array>

#include "kvtutil/zembra/code_tree.h"

namespace fw::zembra {
namespace {

struct ByteTree {
    std::array<uint32_t, 512> nodes{};
    std::array<uint32_t, 256> lut{};
    TreeView view{nodes, lut, 8};
    ByteTree() { build_lut(view); }  // absent until read: decodes 0 in no bits
};

// Writes bytes while room is left.
struct Output {
    uint8_t* dest;
    uint32_t size;
    uint32_t pos = 0;
    void put(uint32_t byte) {
        if (pos < size) dest[pos++] = static_cast<uint8_t>(byte);
    }
    bool full() const { return pos >= size; }
};

}  // namespace

uint32_t decode_delta_sound(std::span<const uint8_t> bits, uint32_t unpacked, uint8_t* dest) {
    BitReader in(bits);
    if (!in.bit()) return 0;  // the chunk carries no samples
    const uint32_t channels = in.bit() ? 2 : 1;
    const bool wide = in.bit();
    const uint32_t per_channel = wide ? 2 : 1;
    // Trees in channel order, low byte before high byte. Each is announced by
    // a bit; a 0 there means the coder had nothing to describe.
    std::array<ByteTree, 4> trees;
    for (uint32_t i = 0; i < channels * per_channel; ++i) {
        if (in.bit() && !read_byte_tree(in, trees[i].view)) return 0;
    }
    if (unpacked == 0 || in.overrun()) return 0;

    uint32_t sample[2] = {};
    for (uint32_t c = channels; c-- > 0;) {
        sample[c] = in.bits(8);
        if (wide) sample[c] = sample[c] << 8 | in.bits(8);
    }
    if (in.overrun()) return 0;
    Output out{dest, unpacked};
    const uint32_t wrap = wide ? 0xFFFF : 0xFF;
    for (;;) {
        for (uint32_t c = 0; c < channels; ++c) {
            out.put(sample[c]);
            if (wide) out.put(sample[c] >> 8);
        }
        if (out.full()) break;
        for (uint32_t c = 0; c < channels; ++c) {
            uint32_t delta = decode_entry(in, trees[c * per_channel].view) & 0xFF;
            if (wide) delta |= (decode_entry(in, trees[c * per_channel + 1].view) & 0xFF) << 8;
            sample[c] = (sample[c] + delta) & wrap;
        }
        // Samples that needed bits past the end are not delivered.
        if (in.overrun()) break;
    }
    return out.pos;
}

}  // namespace fw::zembra
