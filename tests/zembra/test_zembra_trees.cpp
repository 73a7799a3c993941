// Tree descriptions written by the Huffman coder read back by the Zembra
// tree reader: byte trees and value trees with their recent-value leaves, and
// the codes that follow decode to the values written.
#include <gtest/gtest.h>

#include <random>

#include "kvtutil/zembra/code_tree.h"
#include "tests/util/huff_test_util.h"

namespace fwtest {
namespace {

using fw::zembra::BitReader;
using fw::zembra::TreeView;
using fw::zembra::ValueTree;

struct WideTree {
    std::vector<uint32_t> nodes = std::vector<uint32_t>(2 * 65536);
    std::vector<uint32_t> lut;
    ValueTree tree;
    explicit WideTree(uint32_t lut_bits) : lut(1u << lut_bits) {
        tree.tree.nodes = nodes;
        tree.tree.lut = lut;
        tree.tree.lut_bits = lut_bits;
    }
};

// Values with the statistics of a picture: a few frequent values, repeats
// of recent ones, and a long flat tail.
std::vector<uint32_t> value_series(uint32_t kind, std::mt19937& rng) {
    std::vector<uint32_t> v;
    switch (kind) {
        case 0:  // one value only
            v.assign(50, 0x1234);
            break;
        case 1:  // skewed with recent repeats
            for (int i = 0; i < 3000; ++i) {
                const uint32_t r = rng() % 100;
                v.push_back(r < 40   ? 7
                            : r < 60 ? (v.empty() ? 0 : v[v.size() - std::min<size_t>(v.size(), 2)])
                            : r < 70 ? 0xBEEF
                                     : rng() % 5000);
            }
            break;
        case 2:  // flat over 16 bits
            for (int i = 0; i < 20000; ++i) v.push_back(rng() & 0xFFFF);
            break;
        default:  // two values alternating: both recent slots are hit all the time
            for (int i = 0; i < 500; ++i) v.push_back(i & 1 ? 300 : 301);
    }
    return v;
}

TEST(ZembraTrees, ValueTreesReadBackAndDecode) {
    std::mt19937 rng(11);
    ScratchDir dir;
    for (uint32_t kind = 0; kind < 4; ++kind) {
        SCOPED_TRACE(kind);
        const auto values = value_series(kind, rng);
        int32_t result = 0;
        const auto bytes = written_bytes(dir, [&](KVTFile* f) {
            HuffPtr c(HuffOpen(0));
            HuffSetOutput(c.get(), f);
            HuffInitStats(c.get());
            for (uint32_t v : values) HuffAddStat(c.get(), v);
            result = HuffStartEncode(c.get());
            // Two blocks of codes, each starting from cleared recent values.
            for (int pass = 0; pass < 2; ++pass) {
                HuffInitLasts(c.get());
                for (uint32_t v : values) HuffEncode(c.get(), v);
            }
        });
        ASSERT_GT(result, 0);
        for (uint32_t lut_bits : {10u, 12u}) {
            WideTree t(lut_bits);
            BitReader in(bytes);
            ASSERT_EQ(in.bit(), 1u);
            ASSERT_TRUE(fw::zembra::read_value_tree(in, t.tree.tree, 65536));
            // 16 + 8 per branch: the size the coder reported.
            EXPECT_EQ(result, t.tree.tree.internal_count ? 16 + 8 * int32_t(t.tree.tree.internal_count) : 20);
            for (int pass = 0; pass < 2; ++pass) {
                t.tree.recent = {};
                for (size_t i = 0; i < values.size(); ++i) ASSERT_EQ(t.tree.decode(in), values[i]) << i;
            }
            EXPECT_FALSE(in.overrun());
            EXPECT_EQ((in.consumed() + 7) / 8, bytes.size());
        }
    }
}

TEST(ZembraTrees, ByteTreesReadBackAndDecode) {
    std::mt19937 rng(12);
    ScratchDir dir;
    for (uint32_t symbols : {1u, 2u, 3u, 17u, 256u}) {
        std::vector<uint32_t> values;
        for (int i = 0; i < 2000; ++i) values.push_back(rng() % symbols * 255 / std::max(symbols - 1, 1u));
        const auto bytes = written_bytes(dir, [&](KVTFile* f) {
            HuffPtr c(HuffOpen(1));
            HuffSetOutput(c.get(), f);
            HuffInitStats(c.get());
            for (uint32_t v : values) HuffAddStat(c.get(), v);
            ASSERT_GT(HuffStartEncode(c.get()), 0);
            for (uint32_t v : values) HuffEncode(c.get(), v);
        });
        std::vector<uint32_t> nodes(512), lut(256);
        TreeView t{nodes, lut, 8};
        BitReader in(bytes);
        ASSERT_EQ(in.bit(), 1u);
        ASSERT_TRUE(fw::zembra::read_byte_tree(in, t));
        for (uint32_t v : values) ASSERT_EQ(fw::zembra::decode_entry(in, t) & 0xFF, v);
        EXPECT_FALSE(in.overrun());
    }
}

// Escape 0 equal to 0x0101: that leaf yields slot 0's value (0 at the start,
// then the last value decoded), the slot 1 leaf the one before.
TEST(ZembraTrees, RecentValueLeaves) {
    // Hand-written description: leaves 7, 9, escape 0 (0x0101), escape 1
    // (0x0202); byte trees give every byte value literally (8-bit leaves).
    std::vector<std::pair<uint32_t, uint32_t>> fields;  // (value, width)
    auto byte_tree_of = [&](std::vector<uint8_t> leaves) {
        fields.push_back({1, 1});  // present
        // A balanced tree over 4 leaves: 1 1 0 a 0 b 1 0 c 0 d, then 0.
        fields.insert(fields.end(), {{1, 1},
                                     {1, 1},
                                     {0, 1},
                                     {leaves[0], 8},
                                     {0, 1},
                                     {leaves[1], 8},
                                     {1, 1},
                                     {0, 1},
                                     {leaves[2], 8},
                                     {0, 1},
                                     {leaves[3], 8},
                                     {0, 1}});
    };
    byte_tree_of({7, 9, 1, 2});  // low bytes: codes (first bit lowest) 0, 2, 1, 3
    byte_tree_of({0, 0, 1, 2});  // high bytes
    fields.insert(fields.end(), {{0x01, 8}, {0x01, 8}, {0x02, 8}, {0x02, 8}, {0xFF, 8}, {0xFF, 8}});
    // Value tree: 1 1 [leaf 7] [leaf 9] 1 [leaf 0x0101] [leaf 0x0202] 0.
    auto leaf = [&](uint32_t lo_code, uint32_t hi_code) {
        fields.insert(fields.end(), {{0, 1}, {lo_code, 2}, {hi_code, 2}});
    };
    fields.insert(fields.end(), {{1, 1}, {1, 1}});
    leaf(0, 0);  // 7
    leaf(2, 0);  // 9
    fields.push_back({1, 1});
    leaf(1, 1);  // 0x0101
    leaf(3, 3);  // 0x0202
    fields.push_back({0, 1});
    // Codes: escape 0, 7, 9, escape 0, escape 1, 9 (equal to slot 0: no shift), escape 1.
    const uint32_t e0 = 1, seven = 0, nine = 2, e1 = 3;
    for (uint32_t code : {e0, seven, nine, e0, e1, nine, e1}) fields.push_back({code, 2});
    std::vector<uint8_t> bytes;
    uint64_t bit = 0;
    for (auto [v, w] : fields) {
        for (uint32_t i = 0; i < w; ++i, ++bit) {
            if (bit / 8 >= bytes.size()) bytes.push_back(0);
            bytes[bit / 8] |= static_cast<uint8_t>((v >> i & 1) << (bit % 8));
        }
    }
    WideTree t(12);
    BitReader in(bytes);
    ASSERT_TRUE(fw::zembra::read_value_tree(in, t.tree.tree, 16));
    std::vector<uint32_t> got;
    for (int i = 0; i < 7; ++i) got.push_back(t.tree.decode(in));
    EXPECT_EQ(got, (std::vector<uint32_t>{0, 7, 9, 9, 7, 9, 7}));
    EXPECT_FALSE(in.overrun());
    // A tree larger than its storage is refused.
    BitReader again(bytes);
    EXPECT_FALSE(fw::zembra::read_value_tree(again, t.tree.tree, 2));
}

}  // namespace
}  // namespace fwtest
