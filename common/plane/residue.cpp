#include "common/plane/residue.h"

#include <climits>
#include <cstdlib>

#include "common/plane/scan_tables.h"
#include "common/plane/sig_list.h"

namespace fw {

namespace {

constexpr SigEntry kInitialList[] = {{4, 0}, {24, 0}, {44, 0}, {0, 2}};

// State both directions share: the values found so far, the positions in the
// order they were found, and the operation budget. A writer tracing its
// operations sets `trace` and `bit_clock` (its running bit count).
struct ResidueState {
    int16_t values[64] = {};  // by block index
    uint8_t found[64];        // scan positions in the order they were found
    int found_count = 0;
    int mask = 0;
    int ops = 0;
    int limit = 0;
    ResidueOp* trace = nullptr;
    const uint32_t* bit_clock = nullptr;

    // Counts one operation on position k; false once the budget is spent.
    bool operation(int k) {
        if (trace) trace[ops] = {*bit_clock, kScan[k], values[kScan[k]]};
        return ++ops < limit;
    }

    bool add_found(int k, bool negative) {
        values[kScan[k]] = static_cast<int16_t>(negative ? -mask : mask);
        found[found_count++] = static_cast<uint8_t>(k);
        return operation(k);
    }

    bool refine(int k) {
        int16_t& v = values[kScan[k]];
        v = static_cast<int16_t>(v < 0 ? v - mask : v + mask);
        return operation(k);
    }
};

struct ResidueReader {
    BitReader& br;
    ResidueState& st;

    int mask_bits() { return static_cast<int>(br.read(3)); }
    bool group_bit(int, int) { return br.read_bit() != 0; }
    bool single_bit(int) { return br.read_bit() != 0; }
    bool refine_bit(int) { return br.read_bit() != 0; }
    bool value(int k) { return st.add_found(k, br.read_bit() != 0); }
};

template <class Sink>
struct ResidueWriter {
    Sink& out;
    ResidueState& st;
    const int32_t* mag;   // magnitude by scan position
    const int16_t* diff;  // by block index
    int top = 0;          // highest mask level

    int mask_bits() {
        out.put(static_cast<uint32_t>(top), 3);
        return top;
    }
    bool group_bit(int k, int length) {
        bool any = false;
        for (int r = k; r < k + length; ++r) any |= mag[r] >= st.mask;
        out.put_bit(any);
        return any;
    }
    bool single_bit(int r) {
        const bool later = mag[r] < st.mask;
        out.put_bit(later);
        return later;
    }
    bool refine_bit(int k) {
        const bool set = (mag[k] & st.mask) != 0;
        out.put_bit(set);
        return set;
    }
    bool value(int k) {
        const bool negative = diff[kScan[k]] < 0;
        out.put_bit(negative);
        return st.add_found(k, negative);
    }
};

// The mask levels, shared by both directions; returns when the data ends.
template <class Side>
void run_residue(Side& side, ResidueState& st, SigList& list) {
    list.reset(kInitialList, 4);
    const int e = side.mask_bits();
    for (st.mask = 1 << e; st.mask >= 1; st.mask >>= 1) {
        const int known = st.found_count;
        for (int j = 0; j < known; ++j) {
            const int k = st.found[j];
            if (side.refine_bit(k) && !st.refine(k)) return;
        }
        if (!list.walk(side)) return;
    }
}

// Magnitudes by scan position and the highest mask level; -1 when a
// difference does not fit the 3-bit level field.
int prepare(const int16_t diff[64], int32_t mag[64]) {
    int32_t largest = 0;
    for (int k = 0; k < 64; ++k) {
        mag[k] = std::abs(static_cast<int32_t>(diff[kScan[k]]));
        largest |= mag[k];
    }
    if (largest > 255) return -1;
    int top = 0;
    while (largest >> (top + 1)) ++top;
    return top;
}

template <class Sink>
bool write_residue(Sink& out, const int16_t diff[64], int limit, ResidueState& st) {
    int32_t mag[64];
    const int top = prepare(diff, mag);
    if (top < 0) return false;
    st.limit = limit;
    SigList list;
    ResidueWriter<Sink> side{out, st, mag, diff, top};
    run_residue(side, st, list);
    return true;
}

}  // namespace

namespace {

// Operations allowed for an operation count m; counts beyond what a block can
// hold change nothing.
int operation_limit(int m) { return (m < 0 ? 0 : m > kMaxResidueOps ? kMaxResidueOps : m) + 1; }

}  // namespace

bool decode_residue(BitReader& br, int m, int16_t residue[64]) {
    ResidueState st;
    st.limit = operation_limit(m);
    SigList list;
    ResidueReader side{br, st};
    run_residue(side, st, list);
    for (int i = 0; i < 64; ++i) residue[i] = st.values[i];
    return !br.overrun() && !list.broken();
}

bool encode_residue(BitWriter& bw, const int16_t diff[64], int m) {
    ResidueState st;
    return write_residue(bw, diff, operation_limit(m), st);
}

int trace_residue(const int16_t diff[64], ResidueOp ops[kMaxResidueOps], uint32_t& total_bits) {
    BitCounter counter;
    ResidueState st;
    st.trace = ops;
    st.bit_clock = &counter.bits;
    if (!write_residue(counter, diff, INT_MAX, st)) return -1;
    total_bits = counter.bits;
    return st.ops;
}

}  // namespace fw
