// Tree choice and the symbol histograms it is made from: the histogram of a
// chunk counts exactly the symbols its value coder writes, the chosen tree's
// cost is the bits it really takes, and no single option is cheaper.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "common/plane/bundles.h"
#include "common/plane/trees.h"
#include "orvomake/writer/chunk_symbols.h"
#include "orvomake/writer/tree_choice.h"

namespace {

using namespace fw;

TreeEncoder encoder_for(const Tree& t) {
    TreeEncoder e;
    build_tree_encoder(t, e);
    return e;
}

// A tree with unequal code lengths and a scrambled order.
Tree some_tree(uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> listed = {5, 12, 0, 9, 15, 3, 7, 1};
    std::shuffle(listed.begin(), listed.end(), rng);
    return tree_from_list(static_cast<int>(1 + seed % 15), listed);
}

uint64_t coded_bits(const uint32_t (&hist)[16], const TreeEncoder& e) {
    uint64_t bits = 0;
    for (int v = 0; v < 16; ++v) bits += static_cast<uint64_t>(hist[v]) * e.len[v];
    return bits;
}

std::vector<uint8_t> runs_of(std::initializer_list<std::pair<uint8_t, int>> runs) {
    std::vector<uint8_t> v;
    for (auto [value, n] : runs) v.insert(v.end(), static_cast<size_t>(n), value);
    return v;
}

TEST(PlaneWriterTrees, TypeSymbolHistogramMatchesTheTypeCoder) {
    std::vector<std::vector<uint8_t>> chunks = {
        runs_of({{0, 40}}),  // repeat form: no symbols
        runs_of({{6, 64}}),  // one literal, then runs
        runs_of({{0, 3}, {6, 1}}),
        runs_of({{9, 1}}),
    };
    // Every repeat count from 0 to 70 after a literal.
    for (int n = 1; n <= 71; ++n) chunks.push_back(runs_of({{3, n}, {8, 2}}));
    std::mt19937 rng(5);
    for (int i = 0; i < 20; ++i) {
        std::vector<uint8_t> v;
        while (v.size() < 300) v.insert(v.end(), 1 + rng() % 40, static_cast<uint8_t>(rng() % 10));
        chunks.push_back(v);
    }
    for (size_t i = 0; i < chunks.size(); ++i) {
        SCOPED_TRACE(i);
        const TreeEncoder enc = encoder_for(some_tree(static_cast<uint32_t>(i)));
        uint32_t hist[16] = {};
        count_type_symbols(chunks[i], hist);
        BitWriter w;
        write_type_values(w, enc, chunks[i]);
        const bool zero_form =
            std::all_of(chunks[i].begin(), chunks[i].end(), [](uint8_t v) { return v == 0; });
        EXPECT_EQ(w.bit_count(), zero_form ? 5u : 1 + coded_bits(hist, enc));
    }
}

TEST(PlaneWriterTrees, ColorOffsetRunAndPatternHistogramsMatchTheirCoders) {
    std::mt19937 rng(9);
    TreeEncoder ctx[16];
    for (int c = 0; c < 16; ++c) ctx[c] = encoder_for(some_tree(100 + c));
    const TreeEncoder low = encoder_for(some_tree(7)), other = encoder_for(some_tree(8));
    // Colors: the context carries over from chunk to chunk in both.
    uint32_t high_w = 0, high_c = 0;
    uint32_t ctx_hist[16][16] = {}, low_hist[16] = {};
    BitWriter w;
    uint64_t flags = 0;
    for (int i = 0; i < 12; ++i) {
        std::vector<uint8_t> chunk(1 + rng() % 30, static_cast<uint8_t>(rng()));
        if (i % 3)
            for (uint8_t& v : chunk) v = static_cast<uint8_t>(rng());
        count_color_symbols(chunk, ctx_hist, low_hist, high_c);
        write_color_values(w, ctx, low, chunk, high_w);
        ++flags;
    }
    uint64_t expect = flags + coded_bits(low_hist, low);
    for (int c = 0; c < 16; ++c) expect += coded_bits(ctx_hist[c], ctx[c]);
    EXPECT_EQ(w.bit_count(), expect);
    EXPECT_EQ(high_c, high_w);

    // Offsets: a sign bit after every non-zero magnitude; all zero is the
    // repeat form.
    for (const std::vector<int8_t>& chunk :
         {std::vector<int8_t>{0, 0, 0}, std::vector<int8_t>{0, -15, 15, 3, 0, -1}}) {
        uint32_t hist[16] = {};
        count_offset_symbols(chunk, hist);
        BitWriter ow;
        write_offset_values(ow, other, chunk);
        uint64_t signs = 0;
        for (int8_t v : chunk) signs += v != 0;
        const bool zero_form = signs == 0;
        EXPECT_EQ(ow.bit_count(), zero_form ? 5u : 1 + coded_bits(hist, other) + signs);
    }
    for (const std::vector<uint8_t>& chunk :
         {std::vector<uint8_t>(9, 0), std::vector<uint8_t>{0, 15, 15, 2}}) {
        uint32_t hist[16] = {};
        count_run_symbols(chunk, hist);
        BitWriter rw;
        write_run_values(rw, other, chunk);
        const bool zero_form = chunk[1] == 0;
        EXPECT_EQ(rw.bit_count(), zero_form ? 5u : 1 + coded_bits(hist, other));
    }
    const std::vector<uint8_t> rows = {0x00, 0xFF, 0x81, 0x3C, 0x10};
    uint32_t hist[16] = {};
    count_pattern_symbols(rows, hist);
    BitWriter pw;
    write_pattern_values(pw, other, rows);
    EXPECT_EQ(pw.bit_count(), coded_bits(hist, other));
}

// Bits of the descriptor after the table number plus the data, through the
// real writers.
uint64_t true_bits(const uint32_t (&hist)[16], const TreePlan& plan) {
    BitWriter w;
    write_tree(w, plan);
    return w.bit_count() + coded_bits(hist, encoder_for(plan.tree));
}

TEST(PlaneWriterTrees, ChoiceCostIsExactAndNoListOptionBeatsIt) {
    std::vector<std::array<uint32_t, 16>> hists = {
        {},                                                  // nothing coded
        {0, 0, 0, 0, 0, 0, 100},                             // one symbol
        {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},    // flat
        {50, 25, 12, 6, 3, 2, 1, 1},                         // skewed, identity order
        {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 70, 30},  // skewed, far from identity
    };
    std::mt19937 rng(21);
    for (int i = 0; i < 40; ++i) {
        std::array<uint32_t, 16> h{};
        const int used = 1 + static_cast<int>(rng() % 16);
        for (int k = 0; k < used; ++k) h[rng() % 16] += rng() % (i % 2 ? 10 : 1000);
        hists.push_back(h);
    }
    BitWriter scratch;
    for (size_t i = 0; i < hists.size(); ++i) {
        SCOPED_TRACE(i);
        uint32_t hist[16];
        std::copy(hists[i].begin(), hists[i].end(), hist);
        const TreePlan plan = choose_tree(hist, scratch);
        // Table 0 is charged 4 bits per symbol; the others one bit less than
        // their descriptor and data.
        EXPECT_EQ(plan.cost + (plan.tree.table ? 4 + 1 : 4), true_bits(hist, plan));
        for (int table = 1; table < 16; ++table) {
            for (int n = 1; n <= 8; ++n) {
                uint8_t order[16];
                for (int v = 0; v < 16; ++v) order[v] = static_cast<uint8_t>(v);
                std::stable_sort(order, order + 16, [&](uint8_t a, uint8_t b) { return hist[a] > hist[b]; });
                TreePlan list;
                list.form = TreePlan::kList;
                list.listed = static_cast<uint8_t>(n);
                list.tree = tree_from_list(table, std::span<const uint8_t>(order, static_cast<size_t>(n)));
                EXPECT_LE(plan.cost + 1, true_bits(hist, list) - 4) << "table " << table << " n " << n;
            }
        }
    }
}

TEST(PlaneWriterTrees, KnownChoices) {
    BitWriter scratch;
    uint32_t none[16] = {};
    const TreePlan empty = choose_tree(none, scratch);
    EXPECT_EQ(empty.tree.table, 0);
    EXPECT_EQ(empty.cost, 0u);

    // One symbol: table 1 lists it alone and codes it with one bit each.
    uint32_t single[16] = {};
    single[6] = 100;
    const TreePlan one = choose_tree(single, scratch);
    EXPECT_EQ(one.tree.table, 1);
    EXPECT_EQ(one.form, TreePlan::kList);
    EXPECT_EQ(one.listed, 1);
    EXPECT_EQ(one.tree.sym[0], 6);
    EXPECT_EQ(one.cost, 100u + 1 + 3 + 4 - 1);

    uint32_t flat[16];
    std::fill(flat, flat + 16, 7u);
    EXPECT_EQ(choose_tree(flat, scratch).tree.table, 0);
}

}  // namespace
