// Merging of 16 x 16 areas: the candidate standing for four block choices,
// the budget left for the areas, and the decisions the plane writer gets.
#include <gtest/gtest.h>

#include <vector>

#include "orvomake/rate/allocation.h"
#include "orvomake/rate/merging.h"

namespace {

constexpr uint32_t kByte = 2048;

// A plane of 3 x 3 blocks (one complete area) with chosen block codings.
struct SmallPlane {
    std::vector<fw::BlockAnalysis> blocks = std::vector<fw::BlockAnalysis>(9);
    std::vector<fw::AreaAnalysis> areas = std::vector<fw::AreaAnalysis>(1);
    SmallPlane() {
        for (uint32_t i = 0; i < 9; ++i) {
            fw::BlockAnalysis& b = blocks[i];
            b.chosen_type = fw::kBlockInter;
            b.chosen_param = static_cast<uint16_t>(i);
            b.chosen_bits = (i + 1) * 100;
            b.chosen_error = 10 * i;
            b.motion_x = static_cast<int8_t>(i);
            b.motion_y = static_cast<int8_t>(-static_cast<int>(i));
        }
    }
    fw::PlaneRecords records() { return {blocks, areas, 3, 3}; }
    // Sets the area's scaled candidates (bits, error), sub-type FILL.
    void area_candidates(std::vector<std::pair<uint32_t, uint32_t>> c) {
        fw::AreaAnalysis& a = areas[0];
        a.count = 0;
        for (auto [bits, error] : c) {
            a.type[a.count] = fw::kBlockFill;
            a.param[a.count] = static_cast<uint16_t>(200 + a.count);
            a.bits[a.count] = bits;
            a.error[a.count] = error;
            ++a.count;
        }
    }
};

TEST(Merging, FourBlockCandidateSumsTheChoicesAndJoinsTheHull) {
    // The four blocks of the area (0, 1, 3, 4): bits 100+200+400+500, errors
    // 0+10+30+40.
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, uint32_t>> scaled;
        std::vector<std::pair<uint32_t, uint32_t>> expect;
    };
    const Case cases[] = {
        {"no scaled candidates", {}, {{1200, 80}}},
        {"scaled cheaper and worse", {{300, 900}}, {{300, 900}, {1200, 80}}},
        {"scaled better in both", {{300, 50}}, {{300, 50}}},
        {"four blocks above the hull",
         {{300, 900}, {1100, 85}, {1300, 0}},
         {{300, 900}, {1100, 85}, {1300, 0}}},
    };
    for (const Case& c : cases) {
        SmallPlane p;
        p.area_candidates(c.scaled);
        fw::AddFourBlockCandidates(p.records());
        std::vector<std::pair<uint32_t, uint32_t>> got;
        for (uint32_t i = 0; i < p.areas[0].count; ++i)
            got.emplace_back(p.areas[0].bits[i], p.areas[0].error[i]);
        EXPECT_EQ(got, c.expect) << c.name;
    }
}

TEST(Merging, BitsOutsideCompleteAreasAndTheAreaBudget) {
    SmallPlane p;
    // Column 2 and row 2: blocks 2, 5, 6, 7, 8.
    EXPECT_EQ(fw::BitsOutsideAreas(p.records()), uint64_t{300 + 600 + 700 + 800 + 900});
    // An even plane has none; a plane with no areas counted (alpha) still
    // counts only its blocks outside complete areas.
    fw::PlaneRecords even{std::span(p.blocks).first(4), {}, 2, 2};
    EXPECT_EQ(fw::BitsOutsideAreas(even), 0u);
    fw::PlaneRecords alpha{p.blocks, {}, 3, 3};
    EXPECT_EQ(fw::BitsOutsideAreas(alpha), uint64_t{3300});

    struct Case {
        uint64_t budget, outside_bits, expect;
    };
    const Case cases[] = {
        {100, 0, 100}, {100, 2047, 100}, {100, 2048, 99}, {100, 100 * kByte, 0}, {100, 101 * kByte, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(fw::AreaBudget(c.budget, c.outside_bits), c.expect) << c.outside_bits;
}

TEST(Merging, DecisionsForScaledAndFourBlockAreas) {
    for (bool scaled : {true, false}) {
        SCOPED_TRACE(scaled);
        SmallPlane p;
        // Scaled: FILL at 300 bits, error 5, better in both respects.
        // Otherwise a scaled candidate worse in both, dropped by the hull.
        p.area_candidates({{scaled ? 300u : 5000u, scaled ? 5u : 5000u}});
        fw::AddFourBlockCandidates(p.records());
        fw::SlopeQueue q;
        EXPECT_TRUE(fw::Allocate(p.areas, 1000, q));
        std::vector<fw::BlockDecision> d(9);
        fw::PlaneDecisions(p.records(), d);
        for (uint32_t i : {2u, 5u, 6u, 7u, 8u}) {
            EXPECT_EQ(d[i].type, fw::kBlockInter) << i;
            EXPECT_EQ(d[i].param, i);
            EXPECT_EQ(d[i].motion_x, static_cast<int8_t>(i));
            EXPECT_EQ(d[i].motion_y, static_cast<int8_t>(-static_cast<int>(i)));
        }
        if (scaled) {
            EXPECT_EQ(d[0].type, fw::kBlockScaled);
            EXPECT_EQ(d[0].param, 200);
            EXPECT_EQ(d[1].type, fw::kBlockFill);  // the sub-type
            EXPECT_EQ(d[3].type, fw::kBlockScaled);
            EXPECT_EQ(d[4].type, fw::kBlockScaled);
        } else {
            for (uint32_t i : {0u, 1u, 3u, 4u}) {
                EXPECT_EQ(d[i].type, fw::kBlockInter) << i;
                EXPECT_EQ(d[i].param, i);
                EXPECT_EQ(d[i].motion_x, static_cast<int8_t>(i));
            }
        }
    }
}

TEST(Merging, SecondAllocationChoosesScaledAreasByBudget) {
    // Area 0: scaled (500, 400) or its blocks (1200, 80); a tight budget keeps
    // the scaled block, a generous one takes the blocks.
    struct Case {
        uint64_t budget;
        uint8_t expect;
    };
    const Case cases[] = {{0, fw::kBlockFill}, {1, fw::kFourBlocks}};
    for (const Case& c : cases) {
        SmallPlane p;
        p.area_candidates({{500, 400}});
        fw::AddFourBlockCandidates(p.records());
        fw::SlopeQueue q;
        EXPECT_TRUE(fw::Allocate(p.areas, c.budget, q));
        EXPECT_EQ(p.areas[0].chosen_type, c.expect) << c.budget;
    }
}

}  // namespace
