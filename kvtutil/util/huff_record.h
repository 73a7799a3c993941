// The Huffman coder record and the helpers its operations share.
#pragma once

#include <cstdint>
#include <span>

#include "kvt_file.h"
#include "kvt_huff.h"

struct HuffCoder {
    int32_t total;  // input bytes encoded since the tree (1 per byte symbol, 2 per 16-bit symbol)
    int32_t bits;   // code bits written since the tree
    KVTFile* output;
    HuffCoder* low;  // byte coders of a 16-bit coder (null in a byte coder)
    HuffCoder* high;
    uint32_t recent[3];   // last three values, slot 0 the newest
    uint32_t escapes[3];  // statistics: hits per recent slot; after the tree: the slot's symbol
    uint32_t* counts;     // statistics: occurrences per symbol
    uint32_t* codes;      // after the tree: code per symbol, first branch in bit 0
    uint8_t* lengths;     // after the tree: code length per symbol; kNoCode for an unused escape
    uint32_t symbols;     // 256 or 65536
    uint8_t has_stats;
    uint8_t too_deep;
};

namespace fw::huff {

constexpr uint8_t kNoCode = 255;
constexpr uint32_t kMaxCodeLength = 30;

inline bool is_byte_coder(const HuffCoder& c) { return c.low == nullptr; }

inline void shift_in(HuffCoder& c, uint32_t v) {
    c.recent[2] = c.recent[1];
    c.recent[1] = c.recent[0];
    c.recent[0] = v;
}

// A code tree under construction: internal node k (k = 0, 1, ...) is named
// kInternal + k; leaves are symbol values.
constexpr uint32_t kInternal = 65536;

struct TreeShape {
    std::span<uint32_t> zero;    // zero-branch child of internal node k
    std::span<uint32_t> one;     // one-branch child
    std::span<uint64_t> weight;  // weight of internal node k
    uint32_t internal_count = 0;
    uint32_t root = 0;
};

// Inserts item of weight w into list[0, n) kept sorted by weight, heaviest
// first; item goes after every entry of equal or greater weight. Returns n + 1.
uint32_t list_insert(std::span<uint32_t> list, uint32_t n, uint32_t item, uint64_t w, const HuffCoder& c,
                     const TreeShape& t);

// Merges the sorted list (n >= 2 entries) into a tree.
void merge_list(std::span<uint32_t> list, uint32_t n, const HuffCoder& c, TreeShape& t);

// Codes and lengths of every leaf; false when a code would exceed 30 bits.
bool assign_codes(HuffCoder& c, const TreeShape& t);

// Writes the tree below the root in pre-order; returns the internal nodes
// written (root included).
uint32_t write_tree(HuffCoder& c, const TreeShape& t);

// One leaf's symbol in a tree description.
void write_symbol(HuffCoder& c, uint32_t symbol);

}  // namespace fw::huff
