// Bundle chunk coding: count field widths, and each bundle's value coding in
// both directions, including the forms only a hand-written stream uses.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "common/plane/bundles.h"

namespace {

using namespace fw;

struct Coders {
    Tree tree;
    TreeDecoder dec;
    TreeEncoder enc;
    explicit Coders(int table = 0) {
        tree.table = static_cast<uint8_t>(table);
        build_tree_decoder(tree, dec);
        build_tree_encoder(tree, enc);
    }
};

std::vector<uint8_t> finish(BitWriter w) {
    w.align();
    return w.bytes();
}

TEST(PlaneBundles, CountFieldWidths) {
    struct Case {
        uint32_t n;
        int width;
    };
    const Case cases[] = {{0, 9},     {1, 10},     {512, 10},   {513, 11},     {1536, 11},
                          {1537, 12}, {15872, 14}, {15873, 15}, {1u << 20, 15}};
    for (const Case& c : cases) EXPECT_EQ(count_field_width(c.n), c.width) << c.n;

    // An 8-pixel-wide plane: every count is 10 bits except the sub-block types (9).
    for (int b = 0; b < kBundleCount; ++b)
        EXPECT_EQ(bundle_count_width(static_cast<Bundle>(b), 8), b == kBundleSubTypes ? 9 : 10) << b;
    // A 1920-wide plane: 240 blocks per row.
    const int wide[kBundleCount] = {10, 10, 14, 12, 10, 10, 10, 10, 14};
    for (int b = 0; b < kBundleCount; ++b)
        EXPECT_EQ(bundle_count_width(static_cast<Bundle>(b), 1920), wide[b]);
}

TEST(PlaneBundles, TypeValuesRoundTripWithRunSymbols) {
    // Repeats of every length from 0 to 70 after a literal, in several trees.
    std::vector<uint8_t> values;
    for (int rep = 0; rep <= 70; ++rep) values.insert(values.end(), static_cast<size_t>(rep) + 1, rep % 10);
    for (int table : {0, 3, 13}) {
        Coders c(table);
        BitWriter w;
        write_type_values(w, c.enc, values);
        const auto bytes = finish(w);
        BitReader r(bytes);
        std::vector<uint8_t> out(values.size());
        ASSERT_TRUE(decode_type_values(r, c.dec, static_cast<uint32_t>(out.size()), out.data()));
        EXPECT_EQ(out, values);
        EXPECT_EQ(r.bit_position(), w.bit_count());
    }
}

TEST(PlaneBundles, TypeValuesRepeatSymbolChoice) {
    // A literal then n repeats: the symbols the writer uses (table 0 codes are 4 bits each).
    struct Case {
        int repeats;
        int symbols;  // after the literal
    };
    // Thresholds as the writer applies them: >32 -> 15, 13..32 -> 14, 8..12 -> 13,
    // 5..7 -> 12, fewer than 5 -> literals; 32 repeats go as 12 + 12 + 8.
    const Case cases[] = {{0, 0},  {4, 4},  {5, 2},  {7, 4},  {8, 1},  {9, 2},
                          {12, 5}, {13, 2}, {20, 2}, {32, 3}, {33, 2}, {64, 4}};
    Coders c;
    for (const Case& k : cases) {
        std::vector<uint8_t> v(static_cast<size_t>(k.repeats) + 1, 7);
        BitWriter w;
        write_type_values(w, c.enc, v);
        EXPECT_EQ(w.bit_count(), 1u + 4u * (1u + static_cast<unsigned>(k.symbols))) << k.repeats;
    }
}

TEST(PlaneBundles, TypeValuesHandWrittenForms) {
    Coders c;
    {
        // Flag 1: one 4-bit value repeated.
        BitWriter w;
        w.put(1, 1);
        w.put(6, 4);
        const auto bytes = finish(w);
        BitReader r(bytes);
        std::vector<uint8_t> out(37);
        ASSERT_TRUE(decode_type_values(r, c.dec, 37, out.data()));
        EXPECT_EQ(out, std::vector<uint8_t>(37, 6));
    }
    {
        // A run symbol at the very start of a chunk repeats 0.
        BitWriter w;
        w.put(0, 1);
        w.put(13, 4);  // 8 x last (0)
        w.put(2, 4);
        w.put(12, 4);  // 4 x 2
        const auto bytes = finish(w);
        BitReader r(bytes);
        std::vector<uint8_t> out(13);
        ASSERT_TRUE(decode_type_values(r, c.dec, 13, out.data()));
        EXPECT_EQ(out, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 2, 2, 2}));
    }
    {
        // A run symbol that would go past the count is refused.
        BitWriter w;
        w.put(0, 1);
        w.put(5, 4);
        w.put(15, 4);  // 32 repeats, only 10 values left
        const auto bytes = finish(w);
        BitReader r(bytes);
        std::vector<uint8_t> out(11);
        EXPECT_FALSE(decode_type_values(r, c.dec, 11, out.data()));
    }
}

TEST(PlaneBundles, ColorsUseTheContextOfThePreviousHighNibble) {
    std::mt19937 rng(9);
    TreeDecoder ctx_dec[16];
    TreeEncoder ctx_enc[16];
    for (int h = 0; h < 16; ++h) {
        Tree t;
        t.table = static_cast<uint8_t>(h);
        std::shuffle(t.sym, t.sym + 16, rng);
        build_tree_decoder(t, ctx_dec[h]);
        build_tree_encoder(t, ctx_enc[h]);
    }
    Coders low(7);
    // Chunks: a list, a repeated color, another list; the context carries over.
    const std::vector<std::vector<uint8_t>> chunks = {
        {0x12, 0xF0, 0x3C, 0x3D, 0x00}, std::vector<uint8_t>(9, 0xA7), {0x55, 0xA0, 0x0A}};
    BitWriter w;
    uint32_t high_w = 0;
    for (const auto& ch : chunks) write_color_values(w, ctx_enc, low.enc, ch, high_w);
    EXPECT_EQ(high_w, 0u);
    const auto bytes = finish(w);
    BitReader r(bytes);
    uint32_t high_r = 0;
    for (const auto& ch : chunks) {
        std::vector<uint8_t> out(ch.size());
        decode_color_values(r, ctx_dec, low.dec, static_cast<uint32_t>(ch.size()), out.data(), high_r, false);
        EXPECT_EQ(out, ch);
    }
    EXPECT_EQ(r.bit_position(), w.bit_count());

    // A repeated color is sent once and updates the context once.
    Coders id;
    TreeEncoder ids[16];
    for (auto& e : ids) e = id.enc;
    BitWriter one;
    uint32_t h = 3;
    write_color_values(one, ids, id.enc, std::vector<uint8_t>(20, 0x9B), h);
    EXPECT_EQ(one.bit_count(), 1u + 8u);
    EXPECT_EQ(h, 9u);
}

TEST(PlaneBundles, FoldedColorsOfOlderFiles) {
    struct Case {
        uint8_t coded;
        uint8_t stored;
    };
    const Case cases[] = {{0x93, 109}, {0x13, 147}, {0x00, 128}, {0x80, 128},
                          {0x7F, 255}, {0xFF, 1},   {0x8F, 113}};
    Coders id;
    TreeEncoder enc[16];
    TreeDecoder dec[16];
    for (int i = 0; i < 16; ++i) {
        enc[i] = id.enc;
        dec[i] = id.dec;
    }
    for (const Case& c : cases) {
        BitWriter w;
        uint32_t h = 0;
        write_color_values(w, enc, id.enc, std::vector<uint8_t>{c.coded, c.coded, 1}, h);
        const auto bytes = finish(w);
        BitReader r(bytes);
        uint8_t out[3];
        h = 0;
        decode_color_values(r, dec, id.dec, 3, out, h, true);
        EXPECT_EQ(out[0], c.stored) << int(c.coded);
        EXPECT_EQ(out[1], c.stored);
        EXPECT_EQ(h, 0u);
    }
}

TEST(PlaneBundles, PatternsSendLowNibbleFirst) {
    Coders c;
    BitWriter w;
    write_pattern_values(w, c.enc, std::vector<uint8_t>{0x3A});
    EXPECT_EQ(w.words().size(), 0u);
    const auto bytes = finish(w);
    EXPECT_EQ(bytes[0], 0x3A);  // identity tree: nibble codes are the nibbles, low one first
    BitReader r(bytes);
    uint8_t out;
    decode_pattern_values(r, c.dec, 1, &out);
    EXPECT_EQ(out, 0x3A);
}

// Offsets are decoded several at a time from one refill: every table (codes up
// to the longest), counts that are not a multiple of the batch, the exact bit
// position afterwards, and a stream cut short (missing bits read as zeros).
TEST(PlaneBundles, OffsetValuesEveryTableAndCount) {
    std::mt19937 rng(11);
    for (int table = 0; table < 16; ++table) {
        Coders c(table);
        for (uint32_t count : {1u, 3u, 4u, 5u, 63u, 200u}) {
            std::vector<int8_t> values(count);
            for (int8_t& v : values) v = static_cast<int8_t>(static_cast<int>(rng() % 31) - 15);
            BitWriter w;
            w.put(5, 3);  // a misaligned start
            write_offset_values(w, c.enc, values, false);
            const uint64_t bits = w.bit_count();
            const auto bytes = finish(w);
            BitReader r(bytes);
            r.read(3);
            std::vector<int8_t> out(count);
            decode_offset_values(r, c.dec, count, out.data());
            EXPECT_EQ(out, values) << "table " << table << " count " << count;
            EXPECT_EQ(r.bit_position(), bits) << "table " << table << " count " << count;

            // Cut after the first word: the same values as a zero-padded stream.
            if (bytes.size() <= 4) continue;
            std::vector<uint8_t> padded(bytes.begin(), bytes.begin() + 4);
            padded.resize(bytes.size() + 8, 0);
            BitReader cut(std::span<const uint8_t>(bytes.data(), 4)), pad(padded);
            cut.read(3);
            pad.read(3);
            std::vector<int8_t> from_cut(count), from_pad(count);
            decode_offset_values(cut, c.dec, count, from_cut.data());
            decode_offset_values(pad, c.dec, count, from_pad.data());
            EXPECT_EQ(from_cut, from_pad) << "table " << table << " count " << count;
            EXPECT_EQ(cut.bit_position(), pad.bit_position());
            EXPECT_TRUE(cut.overrun());
        }
    }
}

TEST(PlaneBundles, OffsetsAndRunsRoundTrip) {
    struct Case {
        std::vector<int8_t> offsets;
        bool repeat_any;
        uint64_t bits;  // with table 0
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, false, 1 + 4},
        {{-7, -7, -7}, true, 1 + 4 + 1},
        {{-7, -7, -7}, false, 1 + 3 * 5},
        {{15, -15, 0, 1, -1}, false, 1 + 5 * 4 + 4},
    };
    Coders c;
    for (const Case& k : cases) {
        BitWriter w;
        write_offset_values(w, c.enc, k.offsets, k.repeat_any);
        EXPECT_EQ(w.bit_count(), k.bits);
        const auto bytes = finish(w);
        BitReader r(bytes);
        std::vector<int8_t> out(k.offsets.size());
        decode_offset_values(r, c.dec, static_cast<uint32_t>(out.size()), out.data());
        EXPECT_EQ(out, k.offsets);
    }
    for (bool repeat_any : {false, true}) {
        const std::vector<std::vector<uint8_t>> runs = {{0, 0, 0}, {15, 15}, {1, 2, 3, 15, 0}};
        for (const auto& v : runs) {
            BitWriter w;
            write_run_values(w, c.enc, v, repeat_any);
            const auto bytes = finish(w);
            BitReader r(bytes);
            std::vector<uint8_t> out(v.size());
            decode_run_values(r, c.dec, static_cast<uint32_t>(out.size()), out.data());
            EXPECT_EQ(out, v);
        }
    }
}

TEST(PlaneBundles, DcValuesRoundTripInGroupsOfEight) {
    struct Case {
        bool intra;
        std::vector<int16_t> values;
    };
    std::vector<int16_t> ramp;
    for (int i = 0; i < 41; ++i) ramp.push_back(static_cast<int16_t>(1000 + (i % 9) * (i % 2 ? -37 : 53)));
    const Case cases[] = {
        {true, {0}},
        {true, {2047, 2047, 2047, 2047, 2047, 2047, 2047, 2047, 2047, 5}},  // a width-0 group
        {true, ramp},
        {false, {-1023, 1023, 0, 0, -5}},
        {false, {0, 32767, -32767, 100}},  // large steps, 15-bit widths
        {true, {2000, -32000, 30000}},     // a step that only fits by wrapping around 16 bits
    };
    for (const Case& c : cases) {
        BitWriter w;
        ASSERT_TRUE(write_dc_values(w, c.intra, c.values));
        const auto bytes = finish(w);
        BitReader r(bytes);
        std::vector<int16_t> out(c.values.size());
        decode_dc_values(r, c.intra, static_cast<uint32_t>(out.size()), out.data());
        EXPECT_EQ(out, c.values);
        EXPECT_EQ(r.bit_position(), w.bit_count());
    }
    // The width-0 group above: 11 + 4 bits for eight repeats, then a group of one.
    BitWriter w;
    write_dc_values(w, true, std::vector<int16_t>(9, 300));
    EXPECT_EQ(w.bit_count(), 11u + 4u);

    BitWriter bad;
    EXPECT_FALSE(write_dc_values(bad, true, std::vector<int16_t>{2048}));
    EXPECT_FALSE(write_dc_values(bad, true, std::vector<int16_t>{-1}));
    EXPECT_FALSE(write_dc_values(bad, false, std::vector<int16_t>{1024}));
    EXPECT_FALSE(write_dc_values(bad, false, std::vector<int16_t>{0, -32768}));
}

}  // namespace
