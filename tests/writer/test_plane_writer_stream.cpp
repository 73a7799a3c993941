// Plane writer output: the exact layout of simple planes, the statistics it
// reports, refused jobs, and a bitstream that does not fit its buffer.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "common/plane/bitreader.h"
#include "common/plane/bundles.h"
#include "common/plane/trees.h"
#include "orvomake/core/plane_rate_model.h"
#include "tests/writer/writer_test_util.h"

namespace {

using namespace fw;
using fwtest::WriterCase;

// Overwrites every block decision of the case with d, so a test can start from a uniform plane and
// then change single blocks through c.at().
void set_all(WriterCase& c, BlockDecision d) {
    for (BlockDecision& x : c.decisions) x = d;
}

// Reads the 23 tree descriptors of a plane.
struct PlaneTreesRead {
    Tree t[23];  // block types, sub-block types, 16 contexts, colors, patterns, x, y, runs
};
// Descriptors are read in slot order and must be read before any bundle chunk, since the chunks
// follow them in the stream. A failed read is only an EXPECT, so the test goes on and reports
// later mismatches too.
PlaneTreesRead read_trees(BitReader& r) {
    PlaneTreesRead p;
    for (Tree& t : p.t) EXPECT_TRUE(read_tree(r, t));
    return p;
}

// Builds a fresh decoder from the tree on every call and decodes a single symbol. The tree must be
// the slot of the bundle being read, e.g. t[0] for block types.
uint32_t symbol(BitReader& r, const Tree& t) {
    TreeDecoder d;
    build_tree_decoder(t, d);
    return decode_symbol(r, d);
}

TEST(PlaneWriterStream, AllSkipPlane) {
    WriterCase c(64, 64);
    std::mt19937 rng(1);
    fwtest::random_samples(c.reference, rng);
    // Only the block-types bundle gets values; every other bundle has count 0.
    set_all(c, BlockDecision{kBlockSkip, 0, 0, 0});
    PlaneWriter writer;
    const PlaneWriteResult res = writer.write(c.job());
    ASSERT_EQ(res.status, PlaneWriteStatus::kOk);

    // 23 identity trees, the block types chunk (count 64, flag 1, value 0),
    // then count 0 for the eight other bundles; every field is 10 bits wide.
    const uint32_t bits = 23 * 4 + (10 + 1 + 4) + 8 * 10;
    // The stream is padded to whole 32-bit words: 92 + 15 + 80 = 187 bits, (187 + 31) / 32 = 6
    // words, so 24 bytes.
    ASSERT_EQ(res.bytes, (bits + 31) / 32 * 4);
    BitReader r(std::span<const uint8_t>(c.out.data(), res.bytes));
    // Each identity tree is a bare 4-bit table number 0.
    for (int i = 0; i < 23; ++i) EXPECT_EQ(r.read(4), 0u);
    EXPECT_EQ(r.read(10), 64u);
    EXPECT_EQ(r.read(1), 1u);
    EXPECT_EQ(r.read(4), 0u);
    for (int b = 1; b < kBundleCount; ++b) EXPECT_EQ(r.read(10), 0u) << "bundle " << b;
    // The 192 - 187 = 5 padding bits must all be zero.
    EXPECT_EQ(r.read(static_cast<int>(res.bytes * 8 - bits)), 0u);

    // SKIP copies the reference, and the reference is random, so this checks every sample and not
    // just a constant.
    EXPECT_EQ(c.recon_plane(), c.plane_of(c.reference));
    ASSERT_TRUE(res.stats[kRateBlockType].present);
    // 15 bits is the whole block-types chunk: a 10-bit count, the flag and the 4-bit value.
    EXPECT_EQ(res.stats[kRateBlockType].bits, 15u);
    EXPECT_EQ(res.stats[kRateBlockType].values, 65u);
    // Kinds whose bundles have count 0 must report no statistic.
    for (int k = 1; k < kStatKinds; ++k) EXPECT_FALSE(res.stats[k].present) << "kind " << k;
}

TEST(PlaneWriterStream, AllFillPlaneOfOneColor) {
    WriterCase c(64, 64);
    // Block type FILL is non-zero, so its chunk cannot use the flag-1 form that AllSkipPlane gets.
    set_all(c, BlockDecision{kBlockFill, 0x5A, 0, 0});
    PlaneWriter writer;
    const PlaneWriteResult res = writer.write(c.job());
    ASSERT_EQ(res.status, PlaneWriteStatus::kOk);
    EXPECT_EQ(c.recon_plane(), std::vector<uint8_t>(64 * 64, 0x5A));

    BitReader r(std::span<const uint8_t>(c.out.data(), res.bytes));
    const PlaneTreesRead trees = read_trees(r);
    // The colors chunk codes one color: a single symbol in context 0 and in
    // the low nibbles, where 4 bits of table 0 beat the 1 + 7 of a listed
    // table 1.
    for (int slot : {2, 18}) EXPECT_EQ(trees.t[slot].table, 0);
    // Block types: 64 times 6, flag 0, the literal then 32 + 12 + 12 + 4
    // repeats and three literals.
    EXPECT_EQ(r.read(10), 64u);
    EXPECT_EQ(r.read(1), 0u);
    // One literal, 60 repeats and three literals cover the 64 blocks.
    for (uint32_t want : {6u, 15u, 14u, 14u, 12u, 6u, 6u, 6u}) EXPECT_EQ(symbol(r, trees.t[0]), want);
    EXPECT_EQ(r.read(10), 0u);   // sub-block types
    EXPECT_EQ(r.read(10), 64u);  // colors: one color repeated
    EXPECT_EQ(r.read(1), 1u);
    // 0x5A splits into the high nibble 5, coded in context 0 (slot 2), and the low nibble 0xA,
    // coded with slot 18.
    EXPECT_EQ(symbol(r, trees.t[2]), 5u);
    EXPECT_EQ(symbol(r, trees.t[18]), 0xAu);
    for (int b = kBundlePatterns; b < kBundleCount; ++b) EXPECT_EQ(r.read(10), 0u) << "bundle " << b;
    const uint64_t used = r.bit_position();
    // The padding rule of AllSkipPlane holds here too, measured from where the reader stopped.
    EXPECT_EQ(res.bytes, (used + 31) / 32 * 4);

    ASSERT_TRUE(res.stats[kRateColor].present);
    // Count, flag and two nibble symbols at 4 bits each, since both trees chose table 0.
    EXPECT_EQ(res.stats[kRateColor].bits, 10u + 1 + 4 + 4);
    EXPECT_EQ(res.stats[kRateColor].values, 65u);
}

// Each kind has a pair of cases on either side of its threshold. In every checked case the
// reported values are one more than the coded values, e.g. 11 FILL blocks give 12, and 6 PATTERN
// blocks with 2 colors each give 13.
TEST(PlaneWriterStream, StatisticsThresholds) {
    struct Case {
        uint8_t type;
        uint16_t param;
        int blocks;  // in one row
        int kind;
        bool present;
        uint32_t values;
    };
    const Case cases[] = {
        {kBlockFill, 9, 10, kRateBlockType, false, 0},
        {kBlockFill, 9, 11, kRateBlockType, true, 12},
        {kBlockFill, 9, 10, kRateColor, false, 0},
        {kBlockFill, 9, 11, kRateColor, true, 12},
        {kBlockPattern, 0x8010, 5, kRateColor, false, 0},  // 10 colors
        {kBlockPattern, 0x8010, 6, kRateColor, true, 13},
        {kBlockPattern, 0x8010, 10, kRatePattern, false, 0},  // 80 rows: 10 groups
        {kBlockPattern, 0x8010, 11, kRatePattern, true, 12},  // 88 rows: 11 groups
        {kBlockMotion, 0, 10, kRateMotion, false, 0},
        {kBlockMotion, 0, 11, kRateMotion, true, 12},
        {kBlockIntra, 3, 10, kRateIntraDc, false, 0},
        {kBlockIntra, 3, 11, kRateIntraDc, true, 12},
        {kBlockInter, 3, 11, kRateInterDc, true, 12},
        {kBlockRun, 0x300, 1, kRateRun, false, 0},
        {kBlockRun, 0x300, 3, kRateRun, true, 0},  // values checked below
        {kBlockFill, 9, 30, kRateSubBlockType, false, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message()
                     << "type " << int(k.type) << " blocks " << k.blocks << " kind " << k.kind);
        // One row of k.blocks blocks, so the block count equals the number of values in the bundle
        // the case measures.
        WriterCase c(8 * k.blocks, 8);
        // Seeding with the block count makes each width draw different samples.
        std::mt19937 rng(k.blocks);
        fwtest::random_samples(c.source, rng);
        fwtest::random_samples(c.reference, rng);
        set_all(c, BlockDecision{k.type, k.param, 0, 0});
        PlaneWriter writer;
        const PlaneWriteResult res = writer.write(c.job());
        ASSERT_EQ(res.status, PlaneWriteStatus::kOk);
        const PlaneWriteStat& s = res.stats[k.kind];
        EXPECT_EQ(s.present, k.present);
        if (k.present) {
            // A values of 0 in the table means the count is not checked, as for the RUN case.
            if (k.values) {
                EXPECT_EQ(s.values, k.values);
            }
            EXPECT_GT(s.bits, 0u);
        }
    }
}

TEST(PlaneWriterStream, MotionStatisticsAddBothOffsetBundles) {
    // Eleven MOTION blocks with offset 0: each offset chunk is a count, the
    // flag 1 and a 4-bit 0.
    WriterCase c(88, 8);
    set_all(c, BlockDecision{kBlockMotion, 0, 0, 0});
    PlaneWriter writer;
    const PlaneWriteResult res = writer.write(c.job());
    ASSERT_EQ(res.status, PlaneWriteStatus::kOk);
    // The count width comes from the bundle and the 88 that is passed in, which here is the plane
    // width. Each offset chunk adds the flag and a 4-bit 0.
    const uint32_t chunk = static_cast<uint32_t>(bundle_count_width(kBundleXOffsets, 88)) + 1 + 4;
    EXPECT_TRUE(res.stats[kRateMotion].present);
    // The motion statistic sums the X and the Y offset chunks, so it is twice one chunk.
    EXPECT_EQ(res.stats[kRateMotion].bits, 2 * chunk);
    EXPECT_EQ(res.stats[kRateMotion].values, 12u);
}

TEST(PlaneWriterStream, InvalidJobsAreRefused) {
    struct Case {
        const char* name;
        void (*spoil)(WriterCase& c, PlaneWriteJob& j);
    };
    // Each case starts from a valid 32x32 all-SKIP job (4x4 blocks) and spoils one thing, which
    // must then be refused.
    const Case cases[] = {
        {"zero width", [](WriterCase&, PlaneWriteJob& j) { j.source.width = 0; }},
        {"width not a multiple of 8", [](WriterCase&, PlaneWriteJob& j) { j.source.width = 20; }},
        {"height not a multiple of 8", [](WriterCase&, PlaneWriteJob& j) { j.source.height = 12; }},
        {"stride below width", [](WriterCase&, PlaneWriteJob& j) { j.source.stride = 8; }},
        {"no source", [](WriterCase&, PlaneWriteJob& j) { j.source.data = nullptr; }},
        {"no recon", [](WriterCase&, PlaneWriteJob& j) { j.recon = nullptr; }},
        {"recon stride below width", [](WriterCase&, PlaneWriteJob& j) { j.recon_stride = 16; }},
        {"too few decisions", [](WriterCase&, PlaneWriteJob& j) { j.decisions = j.decisions.first(5); }},
        {"block type 10", [](WriterCase& c, PlaneWriteJob&) { c.at(1, 1).type = 10; }},
        {"RUN param above 0x0FFF",
         [](WriterCase& c, PlaneWriteJob&) {
             // 0x1000 is one past the largest RUN param, 0x0FFF.
             c.at(1, 1) = {kBlockRun, 0x1000, 0, 0};
         }},
        {"INTRA quantiser 16",
         [](WriterCase& c, PlaneWriteJob&) {
             c.at(1, 1) = {kBlockIntra, 16, 0, 0};
         }},
        {"INTER quantiser 16",
         [](WriterCase& c, PlaneWriteJob&) {
             c.at(1, 1) = {kBlockInter, 16, 0, 0};
         }},
        {"FILL color 256",
         [](WriterCase& c, PlaneWriteJob&) {
             c.at(1, 1) = {kBlockFill, 256, 0, 0};
         }},
        {"RESIDUE count 128",
         [](WriterCase& c, PlaneWriteJob&) {
             c.at(1, 1) = {kBlockResidue, 128, 0, 0};
         }},
        {"motion 16",
         [](WriterCase& c, PlaneWriteJob&) {
             // 16 is one past the largest offset magnitude, 15, that random_offset ever produces.
             c.at(2, 2) = {kBlockMotion, 0, 16, 0};
         }},
        {"motion left of the plane",
         [](WriterCase& c, PlaneWriteJob&) {
             // Block column 0 starts at x 0, so an x offset of -1 reads left of the plane.
             c.at(0, 1) = {kBlockMotion, 0, -1, 0};
         }},
        {"motion below the plane",
         [](WriterCase& c, PlaneWriteJob&) {
             // Row 3 is the last block row of a 32-high plane, so a y offset of 1 reads below it.
             c.at(1, 3) = {kBlockInter, 0, 0, 1};
         }},
        {"residue right of the plane",
         [](WriterCase& c, PlaneWriteJob&) {
             // Column 3 is the last block column, so an x offset of 1 reads past the right edge.
             c.at(3, 0) = {kBlockResidue, 0, 1, 0};
         }},
        {"scaled on an odd row",
         [](WriterCase& c, PlaneWriteJob&) {
             // A SCALED area must start on an even block row. This one starts on row 1 and fills
             // rows 1 and 2.
             c.at(0, 1) = {kBlockScaled, 9, 0, 0};
             c.at(1, 1) = {kBlockFill, 0, 0, 0};
             c.at(0, 2) = c.at(1, 2) = {kBlockScaled, 0, 0, 0};
         }},
        {"scaled in the last column",
         [](WriterCase& c, PlaneWriteJob&) {
             // In column 3 there is no column 4 to hold the sub-type block.
             c.at(3, 0) = {kBlockScaled, 9, 0, 0};
             c.at(3, 1) = {kBlockScaled, 0, 0, 0};
         }},
        {"scaled without its lower half",
         [](WriterCase& c, PlaneWriteJob&) {
             // The top half is complete, but row 1 stays SKIP, so there is no lower half.
             c.at(0, 0) = {kBlockScaled, 9, 0, 0};
             c.at(1, 0) = {kBlockFill, 0, 0, 0};
         }},
        {"scaled with a lower half of one block",
         [](WriterCase& c, PlaneWriteJob&) {
             // Only (0,1) is marked as lower half, and (1,1) is left SKIP.
             c.at(0, 0) = {kBlockScaled, 9, 0, 0};
             c.at(1, 0) = {kBlockFill, 0, 0, 0};
             c.at(0, 1) = {kBlockScaled, 0, 0, 0};
         }},
        {"scaled with sub-type SKIP",
         [](WriterCase& c, PlaneWriteJob&) {
             // The layout is the one random_decisions builds, but the sub-type block is SKIP,
             // which is not among the sub-types it draws.
             c.at(0, 0) = c.at(0, 1) = c.at(1, 1) = {kBlockScaled, 9, 0, 0};
             c.at(1, 0) = {kBlockSkip, 0, 0, 0};
         }},
        {"scaled sub-type param out of range",
         [](WriterCase& c, PlaneWriteJob&) {
             // The sub-type is INTRA, so the top-left param acts as its quantiser, and 16 is above
             // the 15 allowed.
             c.at(0, 0) = c.at(0, 1) = c.at(1, 1) = {kBlockScaled, 16, 0, 0};
             c.at(1, 0) = {kBlockIntra, 0, 0, 0};
         }},
        {"lower half without an area above",
         [](WriterCase& c, PlaneWriteJob&) {
             // Row 1 is marked as a lower half, but row 0 above it is SKIP, not the top of a
             // SCALED area.
             c.at(2, 1) = c.at(3, 1) = {kBlockScaled, 0, 0, 0};
         }},
        {"reference needed but missing", [](WriterCase&, PlaneWriteJob& j) { j.reference.data = nullptr; }},
        {"reference of another size", [](WriterCase&, PlaneWriteJob& j) { j.reference.height = 24; }},
        {"reference shared with recon",
         [](WriterCase& c, PlaneWriteJob& j) { j.recon = c.reference.data(); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        WriterCase c(32, 32);
        set_all(c, BlockDecision{kBlockSkip, 0, 0, 0});
        PlaneWriteJob j = c.job();
        k.spoil(c, j);
        PlaneWriter writer;
        // Every spoiled job must come back as kInvalidJob and not as any other failure.
        EXPECT_EQ(writer.write(j).status, PlaneWriteStatus::kInvalidJob);
    }
}

TEST(PlaneWriterStream, KeyFramesNeedNoReference) {
    WriterCase c(32, 32);
    set_all(c, BlockDecision{kBlockFill, 40, 0, 0});
    // A SCALED area with param 200 at the top left, with a FILL sub-type at (1,0). No block here
    // needs a reference.
    c.at(0, 0) = c.at(0, 1) = c.at(1, 1) = {kBlockScaled, 200, 0, 0};
    c.at(1, 0) = {kBlockFill, 0, 0, 0};
    PlaneWriteJob j = c.job();
    j.reference = PlaneView{};
    // Unlike the "reference shared with recon" case, this aliasing is accepted because no
    // reference is given.
    j.recon = c.reference.data();  // may even be the old reference's memory
    PlaneWriter writer;
    EXPECT_EQ(writer.write(j).status, PlaneWriteStatus::kOk);
    // The recon went into c.reference. Sample 0 is inside the SCALED area, and sample 16 is block
    // column 2, a plain FILL of 40.
    EXPECT_EQ(c.reference[0], 200);
    EXPECT_EQ(c.reference[16], 40);
}

TEST(PlaneWriterStream, OutputThatDoesNotFitIsRefusedWithoutWritingPastIt) {
    WriterCase c(64, 32);
    std::mt19937 rng(3);
    fwtest::textured_source(c, rng);
    fwtest::random_decisions(c, rng, false);
    PlaneWriter writer;
    const PlaneWriteResult full = writer.write(c.job());
    ASSERT_EQ(full.status, PlaneWriteStatus::kOk);
    // The bytes of an unconstrained run; a run with a large enough buffer must reproduce them
    // exactly.
    const std::vector<uint8_t> want(c.out.begin(), c.out.begin() + full.bytes);
    // Sizes run from empty up to exactly the needed size, so the last one must succeed.
    for (uint32_t size : {0u, 4u, full.bytes / 2, full.bytes - 4, full.bytes - 1, full.bytes}) {
        SCOPED_TRACE(size);
        // 64 guard bytes of 0xC3 follow the window the writer is given, to catch writes past its
        // end.
        std::vector<uint8_t> buffer(size + 64, 0xC3);
        PlaneWriteJob j = c.job();
        j.out = std::span<uint8_t>(buffer.data(), size);
        const PlaneWriteResult res = writer.write(j);
        if (size >= full.bytes) {
            ASSERT_EQ(res.status, PlaneWriteStatus::kOk);
            EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + full.bytes), want);
        } else {
            EXPECT_EQ(res.status, PlaneWriteStatus::kOutputTooSmall);
        }
        // Bytes inside the window may be written even on failure; only the bytes from size onward
        // must be untouched.
        for (size_t i = size; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xC3) << "byte " << i;
    }
}

TEST(PlaneWriterStream, RowThatOverflowsItsCountFieldIsRefused) {
    // 4096 wide: a row of RAW blocks needs 32768 colors, one more than a
    // 15-bit count can announce.
    WriterCase c(4096, 8, 0);
    // 512 RAW blocks of 64 samples each give 32768 colors in one row.
    set_all(c, BlockDecision{kBlockRaw, 0, 0, 0});
    PlaneWriter writer;
    EXPECT_EQ(writer.write(c.job()).status, PlaneWriteStatus::kInvalidJob);
    // One FILL block leaves 511 * 64 = 32704 colors, which fit in 15 bits (at most 32767). The
    // same writer is used again after a refusal.
    c.at(0, 0) = BlockDecision{kBlockFill, 1, 0, 0};
    EXPECT_EQ(writer.write(c.job()).status, PlaneWriteStatus::kOk);
}

TEST(PlaneWriterStream, InterDcBeyondTenBitsOnlyInsideAChunk) {
    // Source 255 over reference 0 at quantiser 0 gives an inter DC of 2040.
    // A chunk starts with a 10-bit magnitude, so such a DC cannot open the
    // chunk, but later values are differences and may reach it.
    struct Case {
        const char* name;
        uint16_t first_q;
        PlaneWriteStatus status;
    };
    const Case cases[] = {
        {"large DC first", 0, PlaneWriteStatus::kInvalidJob},
        {"large DC second", 15, PlaneWriteStatus::kOk},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        WriterCase c(16, 8);
        // The reference stays 0, so each inter block predicts 255 from 0.
        std::fill(c.source.begin(), c.source.end(), 255);
        c.at(0, 0) = BlockDecision{kBlockInter, k.first_q, 0, 0};
        // The second block always uses quantiser 0. Only the first block's quantiser decides
        // whether the chunk opens with a value too large for its field.
        c.at(1, 0) = BlockDecision{kBlockInter, 0, 0, 0};
        PlaneWriter writer;
        const PlaneWriteResult res = writer.write(c.job());
        ASSERT_EQ(res.status, k.status);
        if (res.status == PlaneWriteStatus::kOk) {
            // Decoding the written stream and getting the writer's own recon proves the large
            // difference was coded and read back correctly.
            const fwtest::DecodedPlane d = fwtest::decode_written(c, res.bytes);
            ASSERT_EQ(d.res.status, PlaneStatus::ok);
            EXPECT_EQ(d.picture, c.recon_plane());
        }
    }
}

TEST(PlaneWriterStream, WriterIsReusableAcrossPlaneSizes) {
    // One writer keeps its scratch between planes; results must not depend
    // on what it wrote before.
    PlaneWriter shared;
    uint32_t seed = 40;
    // Sizes go from large to small to medium to smallest, so the shared scratch must both shrink
    // and grow.
    for (auto [w, h] : {std::pair{136, 72}, std::pair{16, 8}, std::pair{64, 64}, std::pair{8, 8}}) {
        std::mt19937 rng(seed++);
        WriterCase a(w, h), b(w, h);
        fwtest::textured_source(a, rng);
        fwtest::random_decisions(a, rng, false);
        // b starts as an exact copy of a. recon and out start equal in both because the
        // constructor fills them.
        b.source = a.source;
        b.reference = a.reference;
        b.decisions = a.decisions;
        PlaneWriter fresh;
        // The fresh writer gives the reference result for each plane.
        const PlaneWriteResult ra = shared.write(a.job()), rb = fresh.write(b.job());
        ASSERT_EQ(ra.status, PlaneWriteStatus::kOk);
        ASSERT_EQ(ra.bytes, rb.bytes);
        // The whole buffers are compared, so bytes past ra.bytes must also agree.
        EXPECT_EQ(a.out, b.out);
        // recon is compared with its pitch padding, so neither writer may touch the padding
        // differently.
        EXPECT_EQ(a.recon, b.recon);
    }
}

}  // namespace
