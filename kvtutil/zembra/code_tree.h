// Code trees of Zembra bitstreams: byte trees (8-bit leaves) and value trees
// (16-bit leaves, three of which may stand for a recent value), read from
// their pre-order descriptions and decoded through a lookup table on the next
// few bits.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "kvtutil/zembra/bit_reader.h"

namespace fw::zembra {

// A tree entry: a leaf (kLeaf set: value in bits 0-15, recent slot + 1 in
// bits 16-17, 0 for an ordinary leaf) or internal node i (children at
// nodes[2i] for a 0 bit and nodes[2i + 1] for a 1 bit).
constexpr uint32_t kLeaf = 0x80000000u;
constexpr uint32_t kSlotShift = 16;
constexpr uint32_t kEntryMask = 0x00FFFFFFu;

inline uint32_t leaf_entry(uint32_t value, uint32_t slot_plus_one = 0) {
    return kLeaf | slot_plus_one << kSlotShift | (value & 0xFFFF);
}

// Lookup entries: the tree entry reached in bits 0-23 (leaf flag kept in bit
// 31) and the bits used in bits 24-28.
inline uint32_t lut_entry(uint32_t tree_entry, uint32_t used) {
    return (tree_entry & (kLeaf | kEntryMask)) | used << 24;
}

// Storage and lookup table of one tree. Trees never share storage.
struct TreeView {
    std::span<uint32_t> nodes;  // 2 entries per internal node
    std::span<uint32_t> lut;    // 1 << lut_bits entries
    uint32_t lut_bits = 0;
    uint32_t root = leaf_entry(0);  // an absent tree decodes 0 in no bits
    uint32_t internal_count = 0;
};

// Fills the lookup table from the tree.
void build_lut(TreeView& t);

// Reads a byte tree description (after its "tree follows" bit). At most 256
// internal nodes (512 in all); false for a larger or truncated description.
bool read_byte_tree(BitReader& in, TreeView& t);

// Decodes one entry: the lookup table, then bit by bit for longer codes.
inline uint32_t decode_entry(BitReader& in, const TreeView& t) {
    uint32_t e = t.lut[in.peek(t.lut_bits)];
    in.skip(e >> 24 & 31);
    e &= kLeaf | kEntryMask;
    while (!(e & kLeaf)) e = t.nodes[2 * e + in.bit()];
    return e;
}

// A value tree with its three recent values (slot 0 the newest).
struct ValueTree {
    TreeView tree;
    std::array<uint32_t, 3> recent{};

    uint32_t decode(BitReader& in) {
        const uint32_t e = decode_entry(in, tree);
        const uint32_t slot = e >> kSlotShift & 3;
        const uint32_t v = slot ? recent[slot - 1] : (e & 0xFFFF);
        if (v != recent[0]) {
            recent[2] = recent[1];
            recent[1] = recent[0];
            recent[0] = v;
        }
        return v;
    }
};

// Reads one value tree of the tree chunk into storage of node_limit internal
// nodes. False for a description that is truncated, larger than the storage
// or otherwise unreadable.
bool read_value_tree(BitReader& in, TreeView& t, uint32_t node_limit);

}  // namespace fw::zembra
