// Prefix-code tables and tree descriptors: decoding tables against the code
// tables, both descriptor forms in both directions, malformed descriptors.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "common/plane/huffman_tables.h"
#include "common/plane/trees.h"

namespace {

using namespace fw;

// Works on a copy because w is const and align pads the last partial byte. It parses one
// descriptor with read_tree and returns the tree even when parsing fails. The result flag and the
// reader's bit position after the descriptor go back through the optional pointers.
Tree read_back(const BitWriter& w, bool* ok = nullptr, uint64_t* used = nullptr) {
    BitWriter copy = w;
    copy.align();
    const auto bytes = copy.bytes();
    BitReader r(bytes);
    Tree t;
    const bool res = read_tree(r, t);
    if (ok) *ok = res;
    if (used) *used = r.bit_position();
    return t;
}

// For each of the 16 table numbers the encoder must give sym[k] exactly the k-th code and length
// of kHuffCode and kHuffLen. The decoder must map that code back to sym[k].
TEST(PlaneTrees, EveryCodeOfEveryTableDecodesToItsValue) {
    std::mt19937 rng(3);
    for (int t = 0; t < 16; ++t) {
        Tree tree;
        tree.table = static_cast<uint8_t>(t);
        // Shuffling assigns the symbols to code positions in an arbitrary order, so the check does
        // not depend on the order a Tree starts with.
        std::shuffle(tree.sym, tree.sym + 16, rng);
        TreeDecoder dec;
        TreeEncoder enc;
        build_tree_decoder(tree, dec);
        build_tree_encoder(tree, enc);
        for (int k = 0; k < 16; ++k) {
            SCOPED_TRACE(testing::Message() << "table " << t << " index " << k);
            EXPECT_EQ(enc.code[tree.sym[k]], kHuffCode[t][k]);
            EXPECT_EQ(enc.len[tree.sym[k]], kHuffLen[t][k]);
            // The code followed by random bits decodes to sym[k] and takes LEN bits.
            BitWriter w;
            w.put(kHuffCode[t][k], kHuffLen[t][k]);
            // Random trailing bits keep the decoder from relying on zero padding after the code.
            w.put(rng(), 32);
            const auto bytes = w.bytes();
            BitReader r(bytes);
            EXPECT_EQ(decode_symbol(r, dec), tree.sym[k]);
            // The reader must stop exactly after the code's own length, not after a fixed lookup
            // width.
            EXPECT_EQ(r.bit_position(), kHuffLen[t][k]);
        }
    }
}

TEST(PlaneTrees, SymbolStreamsRoundTripThroughEveryTable) {
    std::mt19937 rng(5);
    for (int t = 0; t < 16; ++t) {
        Tree tree;
        tree.table = static_cast<uint8_t>(t);
        std::shuffle(tree.sym, tree.sym + 16, rng);
        TreeDecoder dec;
        TreeEncoder enc;
        build_tree_decoder(tree, dec);
        build_tree_encoder(tree, enc);
        // 3000 random values from 0 to 15 exercise every code of the table many times in one
        // continuous stream.
        std::vector<uint32_t> values(3000);
        BitWriter w;
        for (uint32_t& v : values) {
            v = rng() % 16;
            encode_symbol(w, enc, v);
        }
        // Pads to a byte boundary before taking the bytes, as read_back does.
        w.align();
        const auto bytes = w.bytes();
        BitReader r(bytes);
        for (uint32_t v : values) ASSERT_EQ(decode_symbol(r, dec), v) << "table " << t;
        // No decode may read past the padded end of the stream.
        EXPECT_FALSE(r.overrun());
    }
}

TEST(PlaneTrees, TableZeroIsTheIdentityWithNoFurtherBits) {
    BitWriter w;
    write_tree_identity(w);
    w.put(0xF, 4);  // must not be read
    uint64_t used = 0;
    const Tree t = read_back(w, nullptr, &used);
    EXPECT_EQ(t.table, 0);
    // Only the 4-bit table field was consumed. The 0xF nibble written after it would have been
    // taken as more descriptor bits otherwise.
    EXPECT_EQ(used, 4u);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(t.sym[k], k);
}

TEST(PlaneTrees, ListFormRoundTrips) {
    struct Case {
        int table;
        std::vector<uint8_t> listed;
        std::vector<uint8_t> expect;  // full sym order
    };
    const Case cases[] = {
        {1, {7}, {7, 0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15}},
        {5, {5, 3}, {5, 3, 0, 1, 2, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {15, {15, 14, 13, 12, 11, 10, 9, 8}, {15, 14, 13, 12, 11, 10, 9, 8, 0, 1, 2, 3, 4, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        BitWriter w;
        ASSERT_TRUE(write_tree_list(w, c.table, c.listed));
        // List layout: a 4-bit table, 1 form bit, a 3-bit count, then 4 bits per listed value.
        // Table 5 listing {5, 3} takes 4 + 1 + 3 + 8 = 16 bits, and the unlisted values follow in
        // ascending order.
        EXPECT_EQ(w.bit_count(), 4u + 1u + 3u + 4u * c.listed.size());
        bool ok = false;
        const Tree t = read_back(w, &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(t.table, c.table);
        EXPECT_EQ(std::vector<uint8_t>(t.sym, t.sym + 16), c.expect);
    }
    BitWriter w;
    // Table 0 is refused here because a 0 table field reads back as the identity form, as the test
    // above shows.
    EXPECT_FALSE(write_tree_list(w, 0, std::vector<uint8_t>{1}));
    EXPECT_FALSE(write_tree_list(w, 3, std::vector<uint8_t>{1, 1}));
    // Nine values are more than the 3-bit count can describe, and a repeated value is refused as
    // well.
    EXPECT_FALSE(write_tree_list(w, 3, std::vector<uint8_t>(9, 0)));
    // Refused writes leave the writer empty, so a caller can try another form on the same writer.
    EXPECT_EQ(w.bit_count(), 0u);
}

TEST(PlaneTrees, ListWithARepeatedValueIsRefused) {
    BitWriter w;
    w.put(4, 4);  // table
    w.put(1, 1);  // list form
    // The count field holds the number of values minus one: 2 means three. Value 6 then appears
    // twice, so read_tree must report failure.
    w.put(2, 3);  // three values
    w.put(6, 4);
    w.put(9, 4);
    w.put(6, 4);
    bool ok = true;
    read_back(w, &ok);
    EXPECT_FALSE(ok);
}

TEST(PlaneTrees, MergeFormKnownBits) {
    // Depth 0 merges pairs: bits 1,0,1,0,... swap every other pair.
    BitWriter w;
    // Table 9 is followed by form bit 0, which selects the merge form, and then the 2-bit depth.
    w.put(9, 4);
    w.put(0, 1);
    w.put(0, 2);
    for (int i = 0; i < 8; ++i) w.put_bit(i % 2 == 0 ? 1 : 0);
    const Tree t = read_back(w);
    // Pairs 0, 2, 4 and 6 got bit 1 and are swapped, for example (4, 5) becomes (5, 4). The odd
    // pairs keep their order.
    const std::vector<uint8_t> expect = {1, 0, 2, 3, 5, 4, 6, 7, 9, 8, 10, 11, 13, 12, 14, 15};
    EXPECT_EQ(std::vector<uint8_t>(t.sym, t.sym + 16), expect);
}

TEST(PlaneTrees, MergeFormRoundTripsAtEveryDepth) {
    std::mt19937 rng(11);
    for (int depth = 0; depth <= 3; ++depth) {
        for (int trial = 0; trial < 50; ++trial) {
            // Any bit sequence is a valid merge descriptor; read one, then
            // writing its permutation must give back the same bits.
            BitWriter w;
            // Tables 1 to 15 only, since a 0 table field would be read as the identity form.
            w.put(static_cast<uint32_t>(1 + trial % 15), 4);
            w.put(0, 1);
            w.put(static_cast<uint32_t>(depth), 2);
            // The 64 random bits supply the merge bits. The reader's final position records how
            // many the descriptor actually took.
            w.put(rng(), 32);
            w.put(rng(), 32);
            uint64_t used = 0;
            const Tree t = read_back(w, nullptr, &used);
            BitWriter again;
            ASSERT_TRUE(write_tree_merge(again, t.table, depth, t.sym));
            // Rewriting the permutation must take exactly as many bits as were read.
            EXPECT_EQ(again.bit_count(), used);
            BitWriter trimmed = w;
            // The original is cut to the descriptor's length and both streams are padded alike
            // before their bytes are compared.
            trimmed.truncate(used);
            again.align();
            trimmed.align();
            EXPECT_EQ(again.bytes(), trimmed.bytes());
        }
    }
    // Depth 0 cannot move a value out of its pair.
    const uint8_t far[16] = {2, 0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    BitWriter w;
    EXPECT_FALSE(write_tree_merge(w, 3, 0, far));
    // Depth 1 can bring 2 to the front of the first four, where depth 0 cannot.
    EXPECT_TRUE(write_tree_merge(w, 3, 1, far));
    const uint8_t reversed[16] = {15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    // Full reversal is refused at depth 2 and accepted only at depth 3.
    EXPECT_FALSE(write_tree_merge(w, 3, 2, reversed));
    EXPECT_TRUE(write_tree_merge(w, 3, 3, reversed));
}

}  // namespace
