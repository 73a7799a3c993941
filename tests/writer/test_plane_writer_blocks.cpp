// First-pass coding of single blocks: the bundle values and own bits the
// block coder produces for PATTERN color order and RUN cutting.
#include <gtest/gtest.h>

#include <vector>

#include "common/plane/bitreader.h"
#include "orvomake/analysis/run_coding.h"
#include "orvomake/writer/block_coder.h"
#include "tests/writer/writer_test_util.h"

namespace {

using namespace fw;
using fwtest::WriterCase;

struct Coded {
    std::vector<uint8_t> colors, patterns, runs;
    BitWriter own;
    std::vector<uint8_t> recon;
};

// Codes one 8 x 8 block with the given decision.
Coded code_one(const uint8_t block[64], BlockDecision d) {
    WriterCase c(8, 8);
    for (int i = 0; i < 64; ++i) c.src(i & 7, i >> 3) = block[i];
    c.at(0, 0) = d;
    const PlaneWriteJob job = c.job();
    PlaneBundleStore store;
    store.reset(8, 8);
    BitWriter scratch;
    BlockCoder coder(job, store, scratch);
    Coded out;
    EXPECT_TRUE(coder.code_row(0, out.own));
    EXPECT_TRUE(store.end_row());
    auto take = [&](Bundle b) {
        return std::vector<uint8_t>(store[b].bytes.begin(), store[b].bytes.begin() + store[b].size);
    };
    out.colors = take(kBundleColors);
    out.patterns = take(kBundlePatterns);
    out.runs = take(kBundleRuns);
    out.recon = c.recon_plane();
    return out;
}

TEST(PlaneWriterBlocks, PatternPutsTheMajorityColorFirst) {
    // Param: first color 10, second 200. Samples 10 or 200 (or 105, which is
    // as near to both and goes to the second color).
    struct Case {
        const char* name;
        int first_count;  // leading samples of value 10
        uint8_t rest;     // value of the others
        uint8_t c0, c1;   // colors sent, in order
    };
    const Case cases[] = {
        {"40 first", 40, 200, 10, 200},
        {"32 first", 32, 200, 10, 200},  // more than 31: first stays c0
        {"31 first", 31, 200, 200, 10},
        {"0 first", 0, 200, 200, 10},
        {"ties go to the second color", 0, 105, 200, 10},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        uint8_t block[64];
        for (int i = 0; i < 64; ++i) block[i] = i < k.first_count ? 10 : k.rest;
        const Coded out = code_one(block, BlockDecision{kBlockPattern, 10 + 256 * 200, 0, 0});
        ASSERT_EQ(out.colors, (std::vector<uint8_t>{k.c0, k.c1}));
        ASSERT_EQ(out.patterns.size(), 8u);
        for (int i = 0; i < 64; ++i) {
            const uint8_t want = i < k.first_count ? 10 : 200;  // 105 goes to 200
            const bool bit = (out.patterns[i / 8] >> (i % 8)) & 1;
            EXPECT_EQ(bit ? k.c1 : k.c0, want) << "sample " << i;
            EXPECT_EQ(out.recon[i], want) << "sample " << i;
        }
        EXPECT_EQ(out.own.bit_count(), 0u);
    }
}

TEST(PlaneWriterBlocks, RunCuttingAndTheLastSample) {
    struct Case {
        const char* name;
        std::vector<uint8_t> seq;  // 64 samples in pattern order
        std::vector<uint8_t> runs, colors;
        uint32_t flags;  // fill flags of the runs, first run in bit 0
    };
    std::vector<uint8_t> distinct(64), tail(64);
    for (int i = 0; i < 64; ++i) distinct[i] = static_cast<uint8_t>(3 * i);
    for (int i = 0; i < 64; ++i) tail[i] = i < 47 ? 5 : i < 63 ? static_cast<uint8_t>(100 + i - 47) : 200;
    std::vector<uint8_t> tail_colors = {5, 5, 5};
    for (int i = 47; i < 63; ++i) tail_colors.push_back(static_cast<uint8_t>(100 + i - 47));
    tail_colors.push_back(200);
    std::vector<uint8_t> at63(64, 10);
    at63[63] = 20;
    const Case cases[] = {
        {"64 equal: fill runs reach 64", std::vector<uint8_t>(64, 9), {15, 15, 15, 15}, {9, 9, 9, 9}, 0xF},
        {"fill runs reach 63: last sample alone", at63, {15, 15, 15, 14}, {10, 10, 10, 10, 20}, 0xF},
        {"literal run ending before the last sample takes it", distinct, {15, 15, 15, 15}, distinct, 0x0},
        {"full literal run ends at 63: last sample alone", tail, {15, 15, 14, 15}, tail_colors, 0x7},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        for (uint32_t p : {0u, 6u, 15u}) {
            uint8_t block[64];
            run_scatter(k.seq.data(), p, block);
            const Coded out = code_one(block, BlockDecision{kBlockRun, static_cast<uint16_t>(p << 8), 0, 0});
            EXPECT_EQ(out.runs, k.runs);
            EXPECT_EQ(out.colors, k.colors);
            ASSERT_EQ(out.own.bit_count(), 4 + k.runs.size());
            const std::vector<uint8_t> bytes = out.own.bytes();
            BitReader r(bytes);
            EXPECT_EQ(r.read(4), p);
            for (size_t i = 0; i < k.runs.size(); ++i)
                EXPECT_EQ(r.read_bit(), (k.flags >> i) & 1u) << "run " << i;
            EXPECT_EQ(out.recon, std::vector<uint8_t>(block, block + 64));  // tolerance 0 keeps every sample
        }
    }
}

TEST(PlaneWriterBlocks, RunToleranceReplacesGroupsByTheirMedian) {
    // 16 samples 10..13 then 48 samples 100 in pattern order: tolerance 3
    // makes the first 16 one group (median (11 + 12) / 2 = 11, rounded down).
    uint8_t seq[64], block[64];
    for (int i = 0; i < 64; ++i) seq[i] = i < 16 ? static_cast<uint8_t>(10 + i % 4) : 100;
    run_scatter(seq, 2, block);
    const Coded out = code_one(block, BlockDecision{kBlockRun, 2 << 8 | 3, 0, 0});
    EXPECT_EQ(out.runs, (std::vector<uint8_t>{15, 15, 15, 15}));
    EXPECT_EQ(out.colors, (std::vector<uint8_t>{11, 100, 100, 100}));
    uint8_t want[64];
    for (int i = 0; i < 64; ++i) want[i] = i < 16 ? 11 : 100;
    uint8_t want_block[64];
    run_scatter(want, 2, want_block);
    EXPECT_EQ(out.recon, std::vector<uint8_t>(want_block, want_block + 64));
}

}  // namespace
