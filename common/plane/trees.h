// Trees: one of the sixteen prefix-code tables together with a permutation
// that says which 4-bit value each code index stands for. A tree is sent as a
// descriptor in one of two forms (a list of leading values, or the merge bits
// of a bottom-up merge of the identity order); this file reads and writes both
// and turns trees into fast decoding and encoding tables.
#pragma once

#include <cstdint>
#include <span>

#include "common/plane/bitreader.h"
#include "common/plane/bitwriter.h"
#include "common/plane/huffman_tables.h"

namespace fw {

struct Tree {
    uint8_t table = 0;  // prefix-code table number 0..15
    uint8_t sym[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};  // value of code index k
};

// Reads a tree descriptor. Returns false when a list-form descriptor does not
// describe a permutation (a value listed twice).
bool read_tree(BitReader& r, Tree& tree);

// Table 0: the identity order, no further bits.
void write_tree_identity(BitWriter& w);

// List form: `listed` (1 to 8 distinct values) become sym[0..n-1], the values
// not listed follow in increasing order. Returns false for a bad list or t = 0.
bool write_tree_list(BitWriter& w, int table, std::span<const uint8_t> listed);

// Merge form with depth d (0 to 3): writes the merge decisions that turn the
// identity order into `sym` in d + 1 merge passes. Returns false (writing
// nothing) when `sym` cannot be reached that way, or for t = 0.
bool write_tree_merge(BitWriter& w, int table, int depth, const uint8_t (&sym)[16]);

// The permutation a list-form descriptor describes.
Tree tree_from_list(int table, std::span<const uint8_t> listed);

// Decoding table: for every 7-bit lookahead, the code length (bits 4..6) and
// the decoded value (bits 0..3).
struct TreeDecoder {
    uint8_t lut[1 << kHuffMaxLen];
};

void build_tree_decoder(const Tree& tree, TreeDecoder& dec);

// Decodes one value; at the end of the data the reader supplies zeros, so the
// decode always ends and the caller sees the overrun.
inline uint32_t decode_symbol(BitReader& r, const TreeDecoder& dec) {
    const uint32_t e = dec.lut[r.peek(kHuffMaxLen)];
    r.skip(static_cast<int>(e >> 4));
    return e & 15u;
}

// Decodes two values with one refill check (both codes fit in the 33 or more
// bits ensure() provides).
inline void decode_symbol_pair(BitReader& r, const TreeDecoder& first, const TreeDecoder& second, uint32_t& a,
                               uint32_t& b) {
    r.ensure(2 * kHuffMaxLen);
    const uint32_t e1 = first.lut[r.peek_ready(kHuffMaxLen)];
    r.skip(static_cast<int>(e1 >> 4));
    const uint32_t e2 = second.lut[r.peek_ready(kHuffMaxLen)];
    r.skip(static_cast<int>(e2 >> 4));
    a = e1 & 15u;
    b = e2 & 15u;
}

// Encoding table: the code and code length of each value.
struct TreeEncoder {
    uint8_t code[16];
    uint8_t len[16];
};

void build_tree_encoder(const Tree& tree, TreeEncoder& enc);

inline void encode_symbol(BitWriter& w, const TreeEncoder& enc, uint32_t value) {
    w.put(enc.code[value & 15u], enc.len[value & 15u]);
}

}  // namespace fw
