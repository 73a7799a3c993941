// Chunk value coding of the nine bundles, both directions.
#include "common/plane/bundles.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace fw {
namespace {

// Symbol 12 repeats the last value 4 times, 13 repeats it 8 times, 14 repeats it 12 times and 15
// repeats it 32 times.
constexpr uint32_t kRunSymbolRepeats[4] = {4, 8, 12, 32};  // symbols 12..15

// A magnitude then, when it is not zero, a sign bit (1 = negative).
inline int read_signed(BitReader& r, uint32_t magnitude) {
    if (magnitude == 0) return 0;
    return r.read_bit() ? -static_cast<int>(magnitude) : static_cast<int>(magnitude);
}

// One offset value from bits already made visible: the magnitude's code, then
// its sign bit (1 = negative) unless the magnitude is zero.
inline int8_t next_offset(BitReader& r, const TreeDecoder& tree) {
    // The caller must have made kHuffMaxLen + 1 bits visible. A table entry keeps the code length
    // above its low four bits and the magnitude in them. The sign bit is the bit right after the
    // code, and it is masked out when the magnitude is zero. negative is 0 or -1, and (m ^ -1) + 1
    // is -m: magnitude 3 with sign 1 gives -3, consuming len + 1 bits.
    const uint32_t bits = r.peek_ready(kHuffMaxLen + 1);
    const uint32_t e = tree.lut[bits & ((1u << kHuffMaxLen) - 1)];
    const int len = static_cast<int>(e >> 4);
    const uint32_t magnitude = e & 15u;
    const uint32_t signed_value = magnitude != 0;
    const int32_t negative = -static_cast<int32_t>((bits >> len) & signed_value);
    r.skip(len + static_cast<int>(signed_value));
    return static_cast<int8_t>((static_cast<int32_t>(magnitude) ^ negative) - negative);
}

inline void write_sign(BitWriter& w, int value) {
    if (value != 0) w.put_bit(value < 0 ? 1u : 0u);
}

inline uint32_t magnitude(int v) { return static_cast<uint32_t>(v < 0 ? -v : v); }

template <typename T>
bool all_equal(std::span<const T> v) {
    return std::adjacent_find(v.begin(), v.end(), std::not_equal_to<T>()) == v.end();
}

// Folded colors lie around 128. The low 7 bits of high * 16 + low are added to 128, or subtracted
// from 128 when bit 3 of high is set. High 1 with low 2 gives 146, and high 9 with low 2 gives
// 110.
inline uint8_t stored_color(uint32_t high, uint32_t low, bool folded) {
    const uint32_t v = high * 16 + low;
    if (!folded) return static_cast<uint8_t>(v);
    const uint32_t m = v & 0x7F;
    return static_cast<uint8_t>((high & 8) ? 128u - m : 128u + m);
}

}  // namespace

int count_field_width(uint32_t n) {
    // bit_width(n + 511), capped at 15: n = 0 needs 9 bits, n = 1 needs 10 and n = 1000 needs 11.
    const int bits = std::bit_width(static_cast<uint64_t>(n) + 511);
    return std::min(bits, 15);
}

uint32_t bundle_width_basis(Bundle b, int plane_width) {
    // A negative width counts as 0. For a width of 640 there are 80 blocks, 40 sub-type values,
    // 5120 colors, 640 pattern bytes and 3840 run values.
    const uint32_t w = plane_width > 0 ? static_cast<uint32_t>(plane_width) : 0;
    const uint32_t bw = w / 8;
    switch (b) {
        case kBundleSubTypes:
            return w / 16;
        case kBundleColors:
            return 64 * bw;
        case kBundlePatterns:
            return 8 * bw;
        case kBundleRuns:
            return 48 * bw;
        default:
            return bw;
    }
}

// ---- Reading ----------------------------------------------------------------

// A working copy of a reader for a decoding loop, handed back to the original
// when it goes out of scope. Loops that store bytes (or any type the compiler
// must assume may alias the reader) otherwise reload and store the reader's
// fields around every value; a local copy stays in registers.
namespace {
// The home reader must not be used while the copy is alive. The destructor writes the copy's
// position back on every return path, early returns included.
class BitReaderCopy {
public:
    explicit BitReaderCopy(BitReader& home) : r(home), home_(home) {}
    ~BitReaderCopy() { home_ = r; }
    BitReaderCopy(const BitReaderCopy&) = delete;
    BitReaderCopy& operator=(const BitReaderCopy&) = delete;

    BitReader r;

private:
    BitReader& home_;
};
}  // namespace

bool decode_type_values(BitReader& reader, const TreeDecoder& tree, uint32_t count, uint8_t* out) {
    BitReaderCopy copy(reader);
    BitReader& r = copy.r;
    // A leading 1 bit means every one of the count values equals the next 4-bit field.
    if (r.read_bit()) {
        std::memset(out, static_cast<int>(r.read(4)), count);
        return true;
    }
    uint8_t last = 0;
    uint32_t n = 0;
    while (n < count) {
        const uint32_t s = decode_symbol(r, tree);
        // Symbols below 12 are literals. last starts at 0, so a run symbol before any literal
        // repeats 0.
        if (s < 12) {
            last = static_cast<uint8_t>(s);
            out[n++] = last;
            continue;
        }
        const uint32_t rep = kRunSymbolRepeats[s - 12];
        // n < count here, so count - n cannot wrap. With count 10 and n 8, symbol 12 asks for 4
        // repeats, which fails instead of writing past out.
        if (rep > count - n) return false;
        std::memset(out + n, last, rep);
        n += rep;
    }
    return true;
}

void decode_color_values(BitReader& reader, const TreeDecoder (&ctx)[16], const TreeDecoder& low,
                         uint32_t count, uint8_t* out, uint32_t& high, bool folded) {
    BitReaderCopy copy(reader);
    BitReader& r = copy.r;
    if (r.read_bit()) {
        // The repeated color's high nibble is read in the context of the previous high nibble and
        // is stored back, so the next bundle continues from it.
        const uint32_t hi = decode_symbol(r, ctx[high]);
        const uint32_t lo = decode_symbol(r, low);
        high = hi;
        std::memset(out, stored_color(hi, lo, folded), count);
        return;
    }
    uint32_t h = high;
    if (folded) {
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t lo;
            // Each value's high nibble is decoded with the table of the previous value's high
            // nibble, and h then takes the new high nibble, as write_color_values does.
            decode_symbol_pair(r, ctx[h], low, h, lo);
            out[i] = stored_color(h, lo, true);
        }
    } else {
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t lo;
            decode_symbol_pair(r, ctx[h], low, h, lo);
            out[i] = static_cast<uint8_t>(h << 4 | lo);
        }
    }
    high = h;
}

void decode_pattern_values(BitReader& reader, const TreeDecoder& tree, uint32_t count, uint8_t* out) {
    BitReaderCopy copy(reader);
    BitReader& r = copy.r;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t lo, hi;
        // The first symbol is the low nibble and the second is the high nibble, the order
        // write_pattern_values uses.
        decode_symbol_pair(r, tree, tree, lo, hi);
        out[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
}

void decode_offset_values(BitReader& reader, const TreeDecoder& tree, uint32_t count, int8_t* out) {
    BitReaderCopy copy(reader);
    BitReader& r = copy.r;
    if (r.read_bit()) {
        // The repeated offset is a 4-bit magnitude with a sign bit, so it lies in -15..15.
        const int v = read_signed(r, r.read(4));
        std::memset(out, static_cast<uint8_t>(static_cast<int8_t>(v)), count);
        return;
    }
    // A value takes at most kHuffMaxLen + 1 bits, so four fit in the 32 bits
    // one refill check makes visible.
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        r.ensure(4 * (kHuffMaxLen + 1));
        for (uint32_t j = 0; j < 4; ++j) out[i + j] = next_offset(r, tree);
    }
    // The up to three values left after the groups of four each get their own visibility check.
    for (; i < count; ++i) {
        r.ensure(kHuffMaxLen + 1);
        out[i] = next_offset(r, tree);
    }
}

void decode_dc_values(BitReader& r, bool intra, uint32_t count, int16_t* out) {
    if (count == 0) return;
    // The first DC is an 11-bit value in 0..2047 for intra, or a 10-bit magnitude with a sign in
    // -1023..1023 for inter.
    int32_t prev = intra ? static_cast<int32_t>(r.read(11)) : read_signed(r, r.read(10));
    out[0] = static_cast<int16_t>(prev);
    uint32_t i = 1;
    while (i < count) {
        // The remaining values come in groups of up to 8, each with a 4-bit width, and width 0
        // repeats prev. count 20 gives groups of 8, 8 and 3.
        const uint32_t group = std::min<uint32_t>(8, count - i);
        const int width = static_cast<int>(r.read(4));
        if (width == 0) {
            for (uint32_t j = 0; j < group; ++j) out[i++] = static_cast<int16_t>(prev);
            continue;
        }
        for (uint32_t j = 0; j < group; ++j) {
            const int32_t diff = read_signed(r, r.read(width));
            prev = static_cast<int16_t>(static_cast<uint16_t>(prev + diff));  // 16-bit quantities wrap
            out[i++] = static_cast<int16_t>(prev);
        }
    }
}

void decode_run_values(BitReader& reader, const TreeDecoder& tree, uint32_t count, uint8_t* out) {
    BitReaderCopy copy(reader);
    BitReader& r = copy.r;
    if (r.read_bit()) {
        std::memset(out, static_cast<int>(r.read(4)), count);
        return;
    }
    for (uint32_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(decode_symbol(r, tree));
}

// ---- Writing ----------------------------------------------------------------

void write_type_values(BitWriter& w, const TreeEncoder& tree, std::span<const uint8_t> values,
                       bool repeat_any) {
    // The single-field form is used only when all values are equal and either repeat_any is set or
    // the value is 0. An empty span writes just the 0 flag.
    if (!values.empty() && all_equal(values) && (repeat_any || values[0] == 0)) {
        w.put(1, 1);
        w.put(values[0], 4);
        return;
    }
    w.put(0, 1);
    size_t i = 0;
    while (i < values.size()) {
        const uint8_t v = values[i];
        encode_symbol(w, tree, v);
        size_t j = i + 1;
        while (j < values.size() && values[j] == v) ++j;
        size_t left = j - i - 1;  // repeats after the literal
        // A run of 20 repeats is written as 14 then 13 (12 + 8). A run of 6 is written as 12 then
        // two literals. A run of 40 is written as 15 then 13.
        while (left > 0) {
            if (left > 32) {
                encode_symbol(w, tree, 15);
                left -= 32;
            } else if (left >= 13) {
                encode_symbol(w, tree, 14);
                left -= 12;
            } else if (left >= 8) {  // so that 32 repeats go as 12 + 12 + 8
                encode_symbol(w, tree, 13);
                left -= 8;
            } else if (left >= 5) {
                encode_symbol(w, tree, 12);
                left -= 4;
            } else {
                for (; left > 0; --left) encode_symbol(w, tree, v);
            }
        }
        i = j;
    }
}

void write_color_values(BitWriter& w, const TreeEncoder (&ctx)[16], const TreeEncoder& low,
                        std::span<const uint8_t> values, uint32_t& high) {
    const bool repeat = !values.empty() && all_equal(values);
    w.put(repeat ? 1u : 0u, 1);
    // Only the first value is written when all are equal, and high follows each value's high
    // nibble just as the decoder's does.
    for (uint8_t v : repeat ? values.first(1) : values) {
        encode_symbol(w, ctx[high], v >> 4);
        encode_symbol(w, low, v & 15u);
        high = v >> 4;
    }
}

void write_pattern_values(BitWriter& w, const TreeEncoder& tree, std::span<const uint8_t> values) {
    for (uint8_t v : values) {
        encode_symbol(w, tree, v & 15u);
        encode_symbol(w, tree, v >> 4);
    }
}

void write_offset_values(BitWriter& w, const TreeEncoder& tree, std::span<const int8_t> values,
                         bool repeat_any) {
    if (!values.empty() && all_equal(values) && (repeat_any || values[0] == 0)) {
        w.put(1, 1);
        w.put(magnitude(values[0]), 4);
        write_sign(w, values[0]);
        return;
    }
    w.put(0, 1);
    for (int8_t v : values) {
        encode_symbol(w, tree, magnitude(v));
        write_sign(w, v);
    }
}

bool write_dc_values(BitWriter& w, bool intra, std::span<const int16_t> values) {
    if (values.empty()) return true;
    const int first = values[0];
    if (intra) {
        // These limits match the decoder's 11-bit and signed 10-bit first-value fields.
        if (first < 0 || first > 2047) return false;
        w.put(static_cast<uint32_t>(first), 11);
    } else {
        if (first < -1023 || first > 1023) return false;
        w.put(magnitude(first), 10);
        write_sign(w, first);
    }
    size_t i = 1;
    int prev = first;
    while (i < values.size()) {
        const size_t group = std::min<size_t>(8, values.size() - i);
        int diffs[8];
        uint32_t largest = 0;
        for (size_t j = 0; j < group; ++j) {
            // The step that reaches the next value in 16-bit arithmetic.
            diffs[j] =
                static_cast<int16_t>(static_cast<uint16_t>(values[i + j] - (j ? values[i + j - 1] : prev)));
            largest = std::max(largest, magnitude(diffs[j]));
        }
        // The diffs are int16, so only -32768 can exceed 32767. A 4-bit width holds at most 15
        // bits. When this fails, the bits of earlier groups are already in w.
        if (largest > 32767) return false;
        // The diffs 3, -5 and 0 give largest 5, so the width is 3 and each diff is written as 3
        // bits plus a sign when nonzero.
        const int width = std::bit_width(largest);
        w.put(static_cast<uint32_t>(width), 4);
        if (width > 0) {
            for (size_t j = 0; j < group; ++j) {
                w.put(magnitude(diffs[j]), width);
                write_sign(w, diffs[j]);
            }
        }
        // prev becomes the group's last value, which is where the decoder's running sum ends.
        prev = values[i + group - 1];
        i += group;
    }
    return true;
}

void write_run_values(BitWriter& w, const TreeEncoder& tree, std::span<const uint8_t> values,
                      bool repeat_any) {
    if (!values.empty() && all_equal(values) && (repeat_any || values[0] == 0)) {
        w.put(1, 1);
        w.put(values[0], 4);
        return;
    }
    w.put(0, 1);
    for (uint8_t v : values) encode_symbol(w, tree, v);
}

// ---- Decoder state ----------------------------------------------------------

PlaneBundles::PlaneBundles(int max_width) {
    // capacity is the largest count the bundle's count field can hold, 2^width - 1, so a 15-bit
    // field allows 32767. The two DC bundles get int16 storage in dc, and all the others get
    // bytes.
    for (int b = 0; b < kBundleCount; ++b) {
        const int width = bundle_count_width(static_cast<Bundle>(b), max_width);
        capacity[b] = (1u << width) - 1;
        if (b == kBundleIntraDc || b == kBundleInterDc)
            dc[b - kBundleIntraDc].assign(capacity[b], 0);
        else
            bytes[b].assign(capacity[b], 0);
    }
    // There is one entry per 8 columns, and a negative width leaves it empty.
    scaled_above.assign(static_cast<size_t>(std::max(max_width, 0) / 8), 0);
}

}  // namespace fw
