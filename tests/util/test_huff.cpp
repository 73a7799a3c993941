// Huffman coder: tree descriptions bit for bit, code lengths from the merge
// order on skewed and flat statistics, the 30-bit limit and the recent-value
// symbols of the 16-bit coder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "tests/util/huff_test_util.h"

namespace fwtest {
namespace {

// Expected bit sequence as (value, width) fields.
struct Field {
    uint32_t value, width;
};

void expect_fields(const std::vector<uint8_t>& bytes, const std::vector<Field>& fields) {
    BitCursor in(bytes);
    for (size_t i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(in.bits(fields[i].width), fields[i].value) << "field " << i;
    }
    EXPECT_EQ((in.position() + 7) / 8, bytes.size()) << "nothing follows the description";
}

// Code length of each symbol, as HuffEncode reports it.
std::vector<uint32_t> lengths_for(const std::vector<uint32_t>& counts, int32_t* result) {
    ScratchDir dir;
    std::vector<uint32_t> lengths(counts.size());
    written_bytes(dir, [&](KVTFile* f) {
        HuffPtr c(HuffOpen(1));
        HuffSetOutput(c.get(), f);
        HuffInitStats(c.get());
        for (uint32_t s = 0; s < counts.size(); ++s) {
            for (uint32_t k = 0; k < counts[s]; ++k) HuffAddStat(c.get(), s);
        }
        *result = HuffStartEncode(c.get());
        for (uint32_t s = 0; s < counts.size(); ++s) {
            if (counts[s]) lengths[s] = HuffEncode(c.get(), s);
        }
    });
    return lengths;
}

double kraft_sum(const std::vector<uint32_t>& counts, const std::vector<uint32_t>& lengths) {
    double sum = 0;
    for (size_t s = 0; s < counts.size(); ++s) {
        if (counts[s]) sum += std::ldexp(1.0, -static_cast<int>(lengths[s]));
    }
    return sum;
}

TEST(Huff, NoStatisticsWritesOneZeroBit) {
    ScratchDir dir;
    for (uint32_t byte_coder : {0u, 1u}) {
        int32_t result = 0;
        const auto bytes = written_bytes(dir, [&](KVTFile* f) {
            HuffPtr c(HuffOpen(byte_coder));
            HuffSetOutput(c.get(), f);
            HuffInitStats(c.get());
            result = HuffStartEncode(c.get());
        });
        EXPECT_EQ(result, 12);
        expect_fields(bytes, {{0, 1}});
    }
}

TEST(Huff, ByteCoderWithOneSymbolCodesItInNoBits) {
    ScratchDir dir;
    int32_t result = 0;
    uint32_t encoded = 99;
    const auto bytes = written_bytes(dir, [&](KVTFile* f) {
        HuffPtr c(HuffOpen(1));
        HuffSetOutput(c.get(), f);
        HuffInitStats(c.get());
        for (int i = 0; i < 9; ++i) HuffAddStat(c.get(), 0x5A);
        result = HuffStartEncode(c.get());
        encoded = HuffEncode(c.get(), 0x5A);
    });
    EXPECT_EQ(result, 20);
    EXPECT_EQ(encoded, 0u);
    expect_fields(bytes, {{1, 1}, {0, 1}, {0x5A, 8}, {0, 1}});
}

TEST(Huff, TwoSymbolsTheLighterTakesTheOneBranch) {
    ScratchDir dir;
    int32_t result = 0;
    const auto bytes = written_bytes(dir, [&](KVTFile* f) {
        HuffPtr c(HuffOpen(1));
        HuffSetOutput(c.get(), f);
        HuffInitStats(c.get());
        for (int i = 0; i < 5; ++i) HuffAddStat(c.get(), 7);
        for (int i = 0; i < 3; ++i) HuffAddStat(c.get(), 200);
        result = HuffStartEncode(c.get());
        HuffEncode(c.get(), 200);
        HuffEncode(c.get(), 7);
        HuffEncode(c.get(), 200);
    });
    EXPECT_EQ(result, 24);
    expect_fields(bytes, {{1, 1}, {1, 1}, {0, 1}, {7, 8}, {0, 1}, {200, 8}, {0, 1}, {1, 1}, {0, 1}, {1, 1}});
}

// Four equal weights: the second merge's node lands in front of an equally
// heavy leaf by swapping it to the end, which decides the shape.
TEST(Huff, EqualWeightsFollowTheInsertionRule) {
    ScratchDir dir;
    int32_t result = 0;
    const auto bytes = written_bytes(dir, [&](KVTFile* f) {
        HuffPtr c(HuffOpen(1));
        HuffSetOutput(c.get(), f);
        HuffInitStats(c.get());
        for (uint32_t s = 0; s < 4; ++s) HuffAddStat(c.get(), s);
        result = HuffStartEncode(c.get());
        for (uint32_t s = 0; s < 4; ++s) HuffEncode(c.get(), s);
    });
    EXPECT_EQ(result, 16 + 8 * 3);
    expect_fields(bytes, {{1, 1},
                          {1, 1},  // tree, root
                          {1, 1},
                          {0, 1},
                          {2, 8},
                          {0, 1},
                          {3, 8},  // zero subtree
                          {1, 1},
                          {0, 1},
                          {1, 8},
                          {0, 1},
                          {0, 8},  // one subtree
                          {0, 1},
                          {3, 2},
                          {1, 2},
                          {0, 2},
                          {2, 2}});  // codes of 0, 1, 2, 3
}

TEST(Huff, CodeLengthsOnSkewedAndFlatStatistics) {
    struct Case {
        const char* name;
        std::vector<uint32_t> counts;
        std::vector<uint32_t> lengths;
    };
    const std::vector<Case> cases = {
        {"powers of two", {1, 1, 2, 4, 8, 16, 32}, {6, 6, 5, 4, 3, 2, 1}},
        {"one dominant", {1000, 1, 1, 1}, {1, 2, 3, 3}},
        {"flat 8", std::vector<uint32_t>(8, 3), std::vector<uint32_t>(8, 3)},
        {"flat 256", std::vector<uint32_t>(256, 10), std::vector<uint32_t>(256, 8)},
        {"flat 5", {4, 4, 4, 4, 4}, {3, 2, 3, 2, 2}},
        {"gaps", {0, 9, 0, 0, 9, 0, 1}, {0, 1, 0, 0, 2, 0, 2}},
    };
    for (const Case& k : cases) {
        int32_t result = 0;
        const auto lengths = lengths_for(k.counts, &result);
        EXPECT_EQ(lengths, k.lengths) << k.name;
        EXPECT_DOUBLE_EQ(kraft_sum(k.counts, lengths), 1.0) << k.name;
        const auto used = std::count_if(k.counts.begin(), k.counts.end(), [](uint32_t n) { return n != 0; });
        EXPECT_EQ(result, 16 + 8 * (used - 1)) << k.name;
    }
}

TEST(Huff, CodesLongerThanThirtyBitsAreRefused) {
    // Fibonacci weights make a tree as deep as it has leaves less one.
    for (uint32_t symbols : {31u, 32u}) {
        std::vector<uint32_t> counts(symbols);
        counts[0] = counts[1] = 1;
        for (uint32_t i = 2; i < symbols; ++i) counts[i] = counts[i - 1] + counts[i - 2];
        int32_t result = 0;
        const auto lengths = lengths_for(counts, &result);
        if (symbols == 31) {
            EXPECT_EQ(result, 16 + 8 * 30);
            EXPECT_EQ(*std::max_element(lengths.begin(), lengths.end()), 30u);
        } else {
            EXPECT_EQ(result, -1);
        }
    }
}

// Writes the 16-bit values with statistics and codes of one block; returns the
// tree result and the code length each value took.
std::vector<uint32_t> encode_wide(const ScratchDir& dir, const std::vector<uint32_t>& values, int32_t* result,
                                  std::vector<uint8_t>* bytes = nullptr) {
    std::vector<uint32_t> lengths;
    auto out = written_bytes(dir, [&](KVTFile* f) {
        HuffPtr c(HuffOpen(0));
        HuffSetOutput(c.get(), f);
        HuffInitStats(c.get());
        for (uint32_t v : values) HuffAddStat(c.get(), v);
        *result = HuffStartEncode(c.get());
        for (uint32_t v : values) lengths.push_back(HuffEncode(c.get(), v));
    });
    if (bytes) *bytes = std::move(out);
    return lengths;
}

TEST(Huff, RepeatsBelowThirtyTwoHitsGetNoEscapeCode) {
    ScratchDir dir;
    int32_t result = 0;
    std::vector<uint8_t> bytes;
    const auto lengths = encode_wide(dir, {1000, 1000, 1000}, &result, &bytes);
    EXPECT_EQ(result, 20);
    EXPECT_EQ(lengths, (std::vector<uint32_t>{0, 0, 0}));
    // tree, low byte tree, high byte tree, escapes 0 1 2, the single leaf
    // (its bytes coded in no bits), end.
    expect_fields(bytes, {{1, 1},
                          {1, 1},
                          {0, 1},
                          {1000 & 255, 8},
                          {0, 1},
                          {1, 1},
                          {0, 1},
                          {1000 >> 8, 8},
                          {0, 1},
                          {0, 16},
                          {1, 16},
                          {2, 16},
                          {0, 1},
                          {0, 1}});
}

TEST(Huff, FrequentRepeatsUseTheRecentValueSymbols) {
    ScratchDir dir;
    // Values 0 (a hit of slot 0 from the start), then alternating 300 and 301
    // so that slot 1 is hit again and again.
    std::vector<uint32_t> values(40, 0);
    for (int i = 0; i < 40; ++i) values.push_back(300 + (i & 1));
    for (uint32_t v : {17u, 18u, 19u, 20u}) values.push_back(v);
    int32_t result = 0;
    const auto lengths = encode_wide(dir, values, &result);
    ASSERT_GT(result, 20);
    // The first 300 and 301 are new; every later one repeats slot 1 and uses
    // its escape, which is shorter than the values' own codes.
    const uint32_t slot1 = lengths[42];
    for (int i = 42; i < 80; ++i) EXPECT_EQ(lengths[i], slot1) << i;
    EXPECT_LT(slot1, lengths[40]);
    // A value seen once has a longer code than the frequent escapes.
    EXPECT_GT(lengths[80], slot1);
    // 0 repeats slot 0 from the very first value on.
    for (int i = 1; i < 40; ++i) EXPECT_EQ(lengths[i], lengths[0]);
}

TEST(Huff, NullCoderDoesNothing) {
    EXPECT_EQ(HuffStartEncode(nullptr), 0);
    EXPECT_EQ(HuffEncode(nullptr, 5), 0u);
    HuffAddStat(nullptr, 1);
    HuffInitStats(nullptr);
    HuffInitLasts(nullptr);
    HuffSetOutput(nullptr, nullptr);
    HuffClose(nullptr);
}

}  // namespace
}  // namespace fwtest
