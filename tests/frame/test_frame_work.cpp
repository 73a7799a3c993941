// The per-frame work area: records of every coded plane in one array in plane
// order, area records only for the merged planes, and the reconstruction error
// measure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "orvomake/frame/frame_work.h"
#include "orvomake/frame/plane_output.h"

namespace {

TEST(FrameWork, RecordsOfTheCodedPlanesInPlaneOrder) {
    struct Case {
        const char* name;
        bool coded[4];
        bool merged[4];
        // Uncoded planes expect zero records. A coded alpha plane expects no areas, because it is
        // not merged. The counts fit 8 x 8 blocks and whole 16 x 16 areas: 40 / 16 gives 2 area
        // columns and 24 / 16 one row.
        size_t blocks[4], areas[4];
    };
    // Luma 40 x 24 (5 x 3 blocks, 2 x 1 areas), chroma 24 x 16 (3 x 2 blocks,
    // 1 x 1 area).
    const Case cases[] = {
        {"colour", {true, true, true, false}, {true, true, true, false}, {15, 6, 6, 0}, {2, 1, 1, 0}},
        {"grayscale", {true, false, false, false}, {true, false, false, false}, {15, 0, 0, 0}, {2, 0, 0, 0}},
        {"colour and alpha",
         {true, true, true, true},
         {true, true, true, false},
         {15, 6, 6, 15},
         {2, 1, 1, 0}},
        {"grayscale and alpha",
         {true, false, false, true},
         {true, false, false, false},
         {15, 0, 0, 15},
         {2, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fw::FrameLayout layout;
        // Every plane gets a size, so the zero counts can only come from the `coded` and `merged`
        // flags.
        for (int p = 0; p < 4; ++p) {
            const bool chroma = p == 1 || p == 2;
            layout.width[p] = chroma ? 24 : 40;
            layout.height[p] = chroma ? 16 : 24;
            layout.coded[p] = c.coded[p];
            layout.merged[p] = c.merged[p];
        }
        fw::FrameWork work;
        ASSERT_TRUE(work.init(layout));
        // These pointers walk the shared arrays. Each coded plane's records must begin exactly
        // where the previous plane's ended.
        const fw::BlockAnalysis* next_block = work.all_blocks().data();
        const fw::AreaAnalysis* next_area = work.all_areas().data();
        const fw::BlockDecision* next_decision = work.decisions(0).data();
        size_t total_blocks = 0, total_areas = 0;
        for (int p = 0; p < 4; ++p) {
            const fw::PlaneRecords r = work.plane(p);
            EXPECT_EQ(r.blocks.size(), c.blocks[p]) << p;
            EXPECT_EQ(r.areas.size(), c.areas[p]) << p;
            // For an uncoded plane, only the empty sizes are checked; its data pointers are not
            // compared.
            if (!c.coded[p]) continue;
            EXPECT_EQ(r.blocks.data(), next_block) << p;  // contiguous, in plane order
            next_block += r.blocks.size();
            EXPECT_EQ(r.columns * r.rows, r.blocks.size());
            EXPECT_EQ(work.decisions(p).size(), r.blocks.size());
            // Planes are written at the same time: each has decisions of its own.
            EXPECT_EQ(work.decisions(p).data(), next_decision) << p;
            next_decision += r.blocks.size();
            // A coded plane without areas, such as alpha, does not advance `next_area`. The next
            // plane's areas must still follow directly.
            if (!r.areas.empty()) {
                EXPECT_EQ(r.areas.data(), next_area) << p;
                next_area += r.areas.size();
            }
            total_blocks += c.blocks[p];
            total_areas += c.areas[p];
        }
        EXPECT_EQ(work.all_blocks().size(), total_blocks);
        EXPECT_EQ(work.all_areas().size(), total_areas);
        // The next frame of the session reuses the arrays.
        const fw::BlockAnalysis* blocks = work.all_blocks().data();
        ASSERT_TRUE(work.init(layout));
        EXPECT_EQ(work.all_blocks().data(), blocks);
    }
}

TEST(FrameWork, AnotherLayoutGetsArraysOfItsSize) {
    fw::FrameLayout small, large;
    // Worked counts for three planes: at 16 x 16, 2 x 2 blocks each make 12 in all. At 64 x 32, 8
    // x 4 = 32 blocks per plane make 96, and 4 x 2 = 8 areas per plane make 24.
    for (int p = 0; p < 3; ++p) {
        small.width[p] = 16, small.height[p] = 16;
        large.width[p] = 64, large.height[p] = 32;
        small.coded[p] = small.merged[p] = large.coded[p] = large.merged[p] = true;
    }
    fw::FrameWork work;
    ASSERT_TRUE(work.init(small));
    EXPECT_EQ(work.all_blocks().size(), 12u);
    // Re-initialising with a larger layout must size the arrays to it, not keep the smaller ones.
    ASSERT_TRUE(work.init(large));
    EXPECT_EQ(work.all_blocks().size(), 96u);
    EXPECT_EQ(work.all_areas().size(), 24u);
    EXPECT_EQ(work.decisions(2).size(), 32u);
}

TEST(PlaneOutput, ErrorIsTheSumOfAbsoluteDifferences) {
    std::vector<uint8_t> a(16 * 8), b(16 * 8);
    uint64_t expect = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        // The `uint8_t` casts wrap, so `i * 7` cycles through 0 to 255 and `255 - i` runs down
        // without going negative over 128 samples.
        a[i] = static_cast<uint8_t>(i * 7);
        b[i] = static_cast<uint8_t>(255 - i);
        expect += static_cast<uint64_t>(std::abs(int{a[i]} - int{b[i]}));
    }
    // Rows of 8 samples taken from buffers 16 wide.
    uint64_t half = 0;
    for (size_t y = 0; y < 8; ++y)
        for (size_t x = 0; x < 8; ++x)
            half += static_cast<uint64_t>(std::abs(int{a[y * 16 + x]} - int{b[y * 16 + x]}));
    // The arguments read as data, width, height and stride. With width 8 and stride 16, only the
    // left half of each row is summed, which gives `half`. Identical buffers must give 0.
    EXPECT_EQ(fw::PlaneError({a.data(), 16, 8, 16}, {b.data(), 16, 8, 16}), expect);
    EXPECT_EQ(fw::PlaneError({a.data(), 8, 8, 16}, {b.data(), 8, 8, 16}), half);
    EXPECT_EQ(fw::PlaneError({a.data(), 16, 8, 16}, {a.data(), 16, 8, 16}), 0u);
}

}  // namespace
