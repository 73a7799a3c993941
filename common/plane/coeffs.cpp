#include "common/plane/coeffs.h"

#include <cstdlib>

#include "common/plane/scan_tables.h"
#include "common/plane/sig_list.h"

namespace fw {

namespace {

constexpr SigEntry kInitialList[] = {{4, 0}, {24, 0}, {44, 0}, {1, 3}, {2, 3}, {3, 3}};

struct CoeffReader {
    BitReader& br;
    int16_t* coeffs;
    int level = 0;

    bool group_bit(int, int) { return br.read_bit() != 0; }
    bool single_bit(int) { return br.read_bit() != 0; }

    // A value first seen at level b: 2^b plus b lower bits, then the sign
    // (1 = negative). At level 0 only the sign.
    bool value(int k) {
        int magnitude = 1;
        if (level > 0) magnitude = (1 << level) | static_cast<int>(br.read(level));
        const bool negative = br.read_bit() != 0;
        coeffs[kScan[k]] = static_cast<int16_t>(negative ? -magnitude : magnitude);
        return true;
    }
};

template <class Sink>
struct CoeffWriter {
    Sink& out;
    const int32_t* mag;  // magnitude by scan position
    const int16_t* coeffs;
    int level = 0;

    uint64_t significant = 0;  // bit k: scan position k reaches 2^level

    void set_level(int b) {
        level = b;
        significant = 0;
        for (int k = 1; k < 64; ++k) significant |= uint64_t{mag[k] >> b != 0} << k;
    }

    bool group_bit(int k, int length) {
        const bool any = ((significant >> k) & ((uint64_t{1} << length) - 1)) != 0;
        out.put_bit(any);
        return any;
    }

    bool single_bit(int r) {
        const bool later = ((significant >> r) & 1) == 0;
        out.put_bit(later);
        return later;
    }

    bool value(int k) {
        if (level > 0) out.put(static_cast<uint32_t>(mag[k]) - (1u << level), level);
        out.put_bit(coeffs[kScan[k]] < 0);
        return true;
    }
};

// Number of bit planes needed for the largest AC magnitude, or -1 when one is
// too large for the 4-bit plane count.
int plane_count(const int16_t coeffs[64], int32_t mag[64]) {
    int32_t largest = 0;
    mag[0] = 0;
    for (int k = 1; k < 64; ++k) {
        mag[k] = std::abs(static_cast<int32_t>(coeffs[kScan[k]]));
        largest |= mag[k];
    }
    if (largest >= (1 << 15)) return -1;
    int n = 0;
    while (largest >> n) ++n;
    return n;
}

template <class Sink>
bool write_coefficients(Sink& out, const int16_t coeffs[64], int quantiser) {
    int32_t mag[64];
    const int n = plane_count(coeffs, mag);
    if (n < 0) return false;
    out.put(static_cast<uint32_t>(n), 4);
    SigList list;
    list.reset(kInitialList, 6);
    CoeffWriter<Sink> side{out, mag, coeffs};
    for (int b = n - 1; b >= 0; --b) {
        side.set_level(b);
        list.walk(side);
    }
    out.put(static_cast<uint32_t>(quantiser), 4);
    return true;
}

}  // namespace

bool decode_coefficients(BitReader& br, int16_t coeffs[64], int& quantiser) {
    for (int i = 1; i < 64; ++i) coeffs[i] = 0;
    const int n = static_cast<int>(br.read(4));
    SigList list;
    list.reset(kInitialList, 6);
    CoeffReader side{br, coeffs};
    for (int b = n - 1; b >= 0; --b) {
        side.level = b;
        if (!list.walk(side)) return false;
    }
    quantiser = static_cast<int>(br.read(4));
    return !br.overrun();
}

bool encode_coefficients(BitWriter& bw, const int16_t coeffs[64], int quantiser) {
    return write_coefficients(bw, coeffs, quantiser & 15);
}

// The bit count follows from the level at which each group first holds a
// value, without walking the list. An entry first examined at level s costs
// one bit per level until it splits (or s + 1 bits if it never does). A
// position handled on its own at level c costs c + 2 bits when non-zero (its
// value now, or a deferred entry that finds it later: the same total) and
// c + 1 bits when zero. The groups 4..23, 24..43 and 44..63 are quads
// 1..5, 6..10 and 11..15 of four positions each; positions 1..3 are quad 0.
uint32_t coefficient_bits_of_quads(const CoefficientQuads& q) {
    uint32_t largest = 0;
    for (int j = 0; j < 16; ++j) largest |= q.top[j];
    if (largest >= (1u << 15)) return 0;
    const auto top_level = [](uint32_t v) { return 31 - __builtin_clz(v); };  // v != 0
    const int s = largest ? top_level(largest) : -1;                          // level of the first pass

    uint32_t bits = 8;  // plane count and quantiser index
    if (s >= 0) bits += static_cast<uint32_t>(3 * (s + 1)) + q.nonzero[0];
    for (int g : {1, 6, 11}) {
        const uint32_t rest = q.top[g + 1] | q.top[g + 2] | q.top[g + 3] | q.top[g + 4];
        const uint32_t all = q.top[g] | rest;
        if (!all) {
            bits += static_cast<uint32_t>(s + 1);
            continue;
        }
        const int l0 = top_level(all);
        bits += static_cast<uint32_t>(s - l0 + 1 + 4 * (l0 + 1)) + q.nonzero[g];
        if (!rest) {
            bits += static_cast<uint32_t>(l0 + 1);
            continue;
        }
        const int l1 = top_level(rest);
        bits += static_cast<uint32_t>(l0 - l1 + 1);
        for (int j = g + 1; j <= g + 4; ++j) {
            if (!q.top[j]) {
                bits += static_cast<uint32_t>(l1 + 1);
            } else {
                const int l2 = top_level(q.top[j]);
                bits += static_cast<uint32_t>(l1 - l2 + 1 + 4 * (l2 + 1)) + q.nonzero[j];
            }
        }
    }
    return bits;
}

uint32_t coefficient_bits_reference(const int16_t coeffs[64]) {
    CoefficientQuads q{};
    for (int k = 1; k < 64; ++k) {
        const uint32_t mag = static_cast<uint32_t>(std::abs(static_cast<int32_t>(coeffs[kScan[k]])));
        q.top[k / 4] |= mag;
        q.nonzero[k / 4] += mag != 0;
    }
    return coefficient_bits_of_quads(q);
}

}  // namespace fw
