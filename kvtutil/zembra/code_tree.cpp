// Reading tree descriptions and building their lookup tables.
#include "kvtutil/zembra/code_tree.h"

#include <algorithm>

#include "kvtutil/util/util_array.h"

namespace fw::zembra {
namespace {

constexpr uint32_t kByteTreeInternal = 256;

// The entry to be filled for a place: 0 is the root, 1 + k entry k of the
// node array.
uint32_t& place(TreeView& t, uint32_t slot) { return slot == 0 ? t.root : t.nodes[slot - 1]; }

// Reads a pre-order description whose leaves come from read_leaf. The stack
// of places still to fill grows by one per internal node at most, so it needs
// node_limit + 1 entries.
template <typename ReadLeaf>
bool read_tree(BitReader& in, TreeView& t, uint32_t node_limit, std::span<uint32_t> stack,
               ReadLeaf read_leaf) {
    if (stack.size() < uint64_t{node_limit} + 1 || t.nodes.size() < 2ull * node_limit) return false;
    uint32_t top = 0;
    t.internal_count = 0;
    stack[top++] = 0;
    while (top) {
        if (in.overrun()) return false;
        const uint32_t slot = stack[--top];
        if (in.bit()) {
            if (t.internal_count >= node_limit) return false;
            const uint32_t i = t.internal_count++;
            place(t, slot) = i;
            stack[top++] = 1 + 2 * i + 1;  // the one branch is described second
            stack[top++] = 1 + 2 * i;
        } else {
            place(t, slot) = read_leaf();
        }
    }
    in.bit();  // the 0 bit that closes every description
    return !in.overrun();
}

}  // namespace

void build_lut(TreeView& t) {
    const uint32_t size = 1u << t.lut_bits;
    for (uint32_t pattern = 0; pattern < size; ++pattern) {
        uint32_t e = t.root;
        uint32_t used = 0;
        while (!(e & kLeaf) && used < t.lut_bits) e = t.nodes[2 * e + (pattern >> used++ & 1)];
        t.lut[pattern] = lut_entry(e, used);
    }
}

bool read_byte_tree(BitReader& in, TreeView& t) {
    std::array<uint32_t, kByteTreeInternal + 1> stack;
    const bool ok = read_tree(in, t, kByteTreeInternal, stack, [&] { return leaf_entry(in.bits(8)); });
    if (ok) build_lut(t);
    return ok;
}

// Storage of a byte tree used only while a value tree is read.
struct ByteTreeStore {
    std::array<uint32_t, 2 * 256> nodes;
    std::array<uint32_t, 256> lut;
    TreeView view{nodes, lut, 8};
    ByteTreeStore() { build_lut(view); }
};

bool read_value_tree(BitReader& in, TreeView& t, uint32_t node_limit) {
    // Byte trees for the leaf values; either may be absent (its leaves are 0).
    ByteTreeStore low, high;
    if (in.bit() && !read_byte_tree(in, low.view)) return false;
    if (in.bit() && !read_byte_tree(in, high.view)) return false;
    uint32_t escapes[3];
    for (uint32_t& e : escapes) {
        e = in.bits(8);
        e |= in.bits(8) << 8;
    }
    UtilArray<uint32_t> stack;
    if (!stack.allocate(uint64_t{node_limit} + 1)) return false;
    const bool ok = read_tree(in, t, node_limit, stack.span(), [&] {
        const uint32_t lo = decode_entry(in, low.view) & 0xFF;
        const uint32_t v = lo | (decode_entry(in, high.view) & 0xFF) << 8;
        for (uint32_t slot = 0; slot < 3; ++slot) {
            if (v == escapes[slot]) return leaf_entry(0, slot + 1);
        }
        return leaf_entry(v);
    });
    if (ok) build_lut(t);
    return ok;
}

}  // namespace fw::zembra
