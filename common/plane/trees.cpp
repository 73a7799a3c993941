// Tree descriptors in both directions and the tables built from trees.
#include "common/plane/trees.h"

#include <algorithm>

namespace fw {
namespace {

// Bottom-up merge of the identity order in depth + 1 passes. `decide(a, b)`
// returns the merge bit when the heads of the two runs are a and b (0 takes a,
// 1 takes b).
template <typename Decide>
void merge_passes(int depth, uint8_t (&seq)[16], Decide&& decide) {
    // Reader and writer both start from the identity order, so replaying the same decisions gives
    // the same result.
    for (int i = 0; i < 16; ++i) seq[i] = static_cast<uint8_t>(i);
    for (int pass = 0; pass <= depth; ++pass) {
        // Pass p merges sorted runs of length s = 2^p. Depth 3 ends with one run of 16, while
        // depth 0 leaves eight runs of two.
        const int s = 1 << pass;
        uint8_t out[16];
        for (int start = 0; start < 16; start += 2 * s) {
            int a = start, b = start + s;
            const int a_end = start + s, b_end = start + 2 * s;
            int o = start;
            while (a < a_end && b < b_end) {
                // Called once per comparison, so the number of decision bits depends on the
                // decisions themselves. Reader and writer must therefore compare in exactly this
                // order.
                if (decide(seq[a], seq[b]))
                    out[o++] = seq[b++];
                else
                    out[o++] = seq[a++];
            }
            while (a < a_end) out[o++] = seq[a++];
            while (b < b_end) out[o++] = seq[b++];
        }
        std::copy(out, out + 16, seq);
    }
}

}  // namespace

// Listed symbols come first, each masked to 4 bits. The unused symbols follow in ascending order,
// so {3, 0} gives 3, 0, 1, 2, 4, 5 … 15.
Tree tree_from_list(int table, std::span<const uint8_t> listed) {
    Tree t;
    t.table = static_cast<uint8_t>(table);
    bool used[16] = {};
    int k = 0;
    for (uint8_t v : listed) {
        t.sym[k++] = v & 15;
        used[v & 15] = true;
    }
    for (int v = 0; v < 16 && k < 16; ++v)
        if (!used[v]) t.sym[k++] = static_cast<uint8_t>(v);
    return t;
}

bool read_tree(BitReader& r, Tree& tree) {
    tree = Tree{};
    // Table 0 stands for the identity tree and carries no further bits.
    tree.table = static_cast<uint8_t>(r.read(4));
    if (tree.table == 0) return true;
    if (r.read_bit()) {
        // A 3-bit count plus one, so 1 to 8 listed symbols.
        const int n = static_cast<int>(r.read(3)) + 1;
        uint8_t listed[8];
        unsigned seen = 0;
        for (int i = 0; i < n; ++i) {
            listed[i] = static_cast<uint8_t>(r.read(4));
            // A repeated symbol rejects the descriptor.
            if (seen & (1u << listed[i])) return false;
            seen |= 1u << listed[i];
        }
        // Saved because tree_from_list replaces the whole tree.
        const int table = tree.table;
        tree = tree_from_list(table, std::span<const uint8_t>(listed, static_cast<size_t>(n)));
        return true;
    }
    const int depth = static_cast<int>(r.read(2));
    // Each comparison consumes one stream bit.
    merge_passes(depth, tree.sym, [&r](uint8_t, uint8_t) { return r.read_bit() != 0; });
    return true;
}

void write_tree_identity(BitWriter& w) { w.put(0, 4); }

bool write_tree_list(BitWriter& w, int table, std::span<const uint8_t> listed) {
    // Table 0 is kept for write_tree_identity, and the list length must fit the reader's 3-bit
    // count field.
    if (table <= 0 || table > 15 || listed.empty() || listed.size() > 8) return false;
    unsigned seen = 0;
    for (uint8_t v : listed) {
        if (v > 15 || (seen & (1u << v))) return false;
        seen |= 1u << v;
    }
    w.put(static_cast<uint32_t>(table), 4);
    w.put(1, 1);
    w.put(static_cast<uint32_t>(listed.size() - 1), 3);
    for (uint8_t v : listed) w.put(v, 4);
    return true;
}

bool write_tree_merge(BitWriter& w, int table, int depth, const uint8_t (&sym)[16]) {
    if (table <= 0 || table > 15 || depth < 0 || depth > 3) return false;
    uint8_t rank[16];
    unsigned seen = 0;
    for (int k = 0; k < 16; ++k) {
        if (sym[k] > 15 || (seen & (1u << sym[k]))) return false;
        seen |= 1u << sym[k];
        // rank[s] is the position of symbol s in the target order.
        rank[sym[k]] = static_cast<uint8_t>(k);
    }
    // Each merge decision takes the head that comes first in the target order;
    // the target is reachable exactly when that produces it.
    BitWriter bits;
    uint8_t seq[16];
    merge_passes(depth, seq, [&](uint8_t a, uint8_t b) {
        const bool take_b = rank[b] < rank[a];
        bits.put_bit(take_b ? 1u : 0u);
        return take_b;
    });
    // A greedy merge at this depth cannot produce every order. For example, depth 0 only reorders
    // within pairs.
    if (!std::equal(seq, seq + 16, sym)) return false;
    w.put(static_cast<uint32_t>(table), 4);
    w.put(0, 1);
    w.put(static_cast<uint32_t>(depth), 2);
    w.append(bits);
    return true;
}

void build_tree_decoder(const Tree& tree, TreeDecoder& dec) {
    const int t = tree.table & 15;
    for (int k = 0; k < 16; ++k) {
        const int len = kHuffLen[t][k];
        const uint8_t entry = static_cast<uint8_t>(len << 4 | tree.sym[k]);
        // The lookup table is indexed by kHuffMaxLen stream bits with the code in the low len
        // bits. Each code fills 2^(kHuffMaxLen − len) slots, one for every value of the higher
        // bits, and each entry packs the length above the symbol.
        for (int hi = 0; hi < (1 << (kHuffMaxLen - len)); ++hi) dec.lut[kHuffCode[t][k] | hi << len] = entry;
    }
}

void build_tree_encoder(const Tree& tree, TreeEncoder& enc) {
    const int t = tree.table & 15;
    for (int k = 0; k < 16; ++k) {
        // Indexed by symbol, whereas kHuffCode and kHuffLen are indexed by the symbol's position k
        // in the tree.
        enc.code[tree.sym[k] & 15] = kHuffCode[t][k];
        enc.len[tree.sym[k] & 15] = kHuffLen[t][k];
    }
}

}  // namespace fw
