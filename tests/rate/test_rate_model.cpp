// Plane rate models: start costs, the per-frame update with its four-slot
// history, what the writer's statistics teach them, and the color cost
// estimate from the entropy of the samples.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "orvomake/rate/color_cost.h"
#include "orvomake/rate/entropy.h"
#include "orvomake/rate/rate_model.h"

namespace {

using fw::PlaneRateModel;
using fw::PlaneWriteStat;

TEST(RateModel, StartCostsPerPlane) {
    struct Case {
        fw::RateModelPlane plane;
        int32_t expect[fw::kRateKinds];  // 256 x a / 10 (rounded down), color at its minimum
    };
    const Case cases[] = {
        {fw::kRatePlaneLuma, {435, 332, 640, 13056, 2048, 2406, 1536, 896}},
        {fw::kRatePlaneChroma, {307, 256, 640, 14080, 2304, 2508, 1664, 896}},
        {fw::kRatePlaneAlpha, {332, 230, 640, 13056, 1792, 2355, 1459, 793}},
    };
    for (const Case& c : cases) {
        PlaneRateModel m;
        fw::RateModelStart(m, c.plane);
        for (int k = 0; k < fw::kRateKinds; ++k)
            EXPECT_EQ(m.cost[k], c.expect[k]) << "plane " << c.plane << " kind " << k;
        EXPECT_EQ(m.color_bias, 0);
    }
}

TEST(RateModel, UpdateAveragesTheLastFourReportsAndClamps) {
    PlaneRateModel m;
    fw::RateModelStart(m, fw::kRatePlaneLuma);
    PlaneWriteStat stats[fw::kStatKinds];
    // Block types: 45 bits over 10 values, four frames running; the
    // history forgets the start values one slot per frame.
    stats[fw::kRateBlockType] = {true, 45, 10};
    // Runs: a cheap report, below the clamp.
    stats[fw::kRateRun] = {true, 1, 100};
    const int32_t expect_block[] = {(3 * 17 + 45) * 256 / 40, (2 * 17 + 90) * 256 / 40, (17 + 135) * 256 / 40,
                                    1024};  // the last one (1152) clamped
    for (int frame = 0; frame < 4; ++frame) {
        fw::RateModelRecord(m, stats);
        fw::RateModelUpdate(m);
        EXPECT_EQ(m.cost[fw::kRateBlockType], expect_block[frame]) << frame;
    }
    EXPECT_EQ(m.cost[fw::kRateRun], 384);  // clamped to the minimum
    // Kinds never reported keep their start cost.
    EXPECT_EQ(m.cost[fw::kRateIntraDc], 2406);
}

TEST(RateModel, AKindNotReportedKeepsItsLastPair) {
    PlaneRateModel m;
    fw::RateModelStart(m, fw::kRatePlaneLuma);
    PlaneWriteStat stats[fw::kStatKinds];
    stats[fw::kRateMotion] = {true, 100, 10};
    fw::RateModelRecord(m, stats);
    fw::RateModelUpdate(m);
    EXPECT_EQ(m.cost[fw::kRateMotion], (3 * 80 + 100) * 256 / 40);
    // Nothing reported for three frames: the last pair fills the history.
    const PlaneWriteStat none[fw::kStatKinds];
    fw::RateModelRecord(m, none);
    fw::RateModelUpdate(m);
    EXPECT_EQ(m.cost[fw::kRateMotion], (2 * 80 + 200) * 256 / 40);
    fw::RateModelUpdate(m);
    EXPECT_EQ(m.cost[fw::kRateMotion], (80 + 300) * 256 / 40);
    fw::RateModelUpdate(m);
    EXPECT_EQ(m.cost[fw::kRateMotion], 400 * 256 / 40);
}

TEST(Entropy, BytesOfHistograms) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, uint32_t>> counts;  // value, count
        uint64_t expect;
    };
    const Case cases[] = {
        {"empty", {}, 0},
        {"one value", {{7, 1000}}, 0},
        {"two halves", {{0, 8}, {255, 8}}, 2},  // 16 bits
        {"four quarters", {{1, 4}, {2, 4}, {3, 4}, {4, 4}}, 4},
        // 3 x log2(3) = 4.755 bits: 0.594 bytes, rounded to 1.
        {"three singles", {{1, 1}, {2, 1}, {3, 1}}, 1},
        // 1 x 2 + 3 x log2(4/3) = 3.245 bits: 0.406 bytes, rounded to 0.
        {"one and three", {{1, 1}, {2, 3}}, 0},
        // The rarest value at the 32-bit limit: 32 + 1.44 bits.
        {"rarest value", {{0, 0xFFFFFFFFu}, {1, 1}}, 4},
    };
    for (const Case& c : cases) {
        fw::SampleHistogram h = {};
        for (auto [v, n] : c.counts) h[v] = n;
        EXPECT_EQ(fw::EntropyBytes(h), c.expect) << c.name;
    }
}

TEST(Entropy, HalvesRoundToEven) {
    // Eight values once each: 8 x 3 bits = 3 bytes exactly; 2 of 4 with 20
    // bits (2.5 bytes) rounds to 2, 28 bits (3.5 bytes) to 4.
    fw::SampleHistogram h = {};
    for (int v = 0; v < 8; ++v) h[v] = 1;
    EXPECT_EQ(fw::EntropyBytes(h), 3u);
    fw::SampleHistogram twenty = {};  // 20 values over 2 of equal count: 20 bits
    twenty[0] = 10;
    twenty[1] = 10;
    EXPECT_EQ(fw::EntropyBytes(twenty), 2u);
    fw::SampleHistogram twenty_eight = {};
    twenty_eight[0] = 14;
    twenty_eight[1] = 14;
    EXPECT_EQ(fw::EntropyBytes(twenty_eight), 4u);
}

struct Plane {
    std::vector<uint8_t> data;
    uint32_t w, h;
    fw::PlaneView view() const { return {data.data(), w, h, static_cast<ptrdiff_t>(w)}; }
};

TEST(ColorCost, EstimateFromTheChangingSamples) {
    // 16 x 8: rows alternate 10/200 every sample, so every sample differs from
    // the one before: 128 samples, two values of 64: 128 bits = 16 bytes;
    // e = 16 x 2048 / 128 = 256, below the minimum: the cost is 640.
    Plane p{std::vector<uint8_t>(128), 16, 8};
    for (size_t i = 0; i < p.data.size(); ++i) p.data[i] = i % 2 ? 200 : 10;
    struct Case {
        const char* name;
        int32_t bias;
        bool with_reference;
        int32_t estimate, cost;
    };
    // Against a reference equal to the plane nothing counts: 640.
    const Case cases[] = {
        {"key frame", 0, false, 256, 640},
        {"bias lifts it", 1000, false, 256, 1256},
        {"bias held to the maximum", 5000, false, 256, 2048},
        {"reference equal", 0, true, 640, 640},
    };
    for (const Case& c : cases) {
        PlaneRateModel m;
        m.color_bias = c.bias;
        const fw::PlaneView ref = p.view();
        fw::ColorCostEstimate(m, p.view(), c.with_reference ? &ref : nullptr);
        EXPECT_EQ(m.color_estimate, c.estimate) << c.name;
        EXPECT_EQ(m.cost[fw::kRateColor], c.cost) << c.name;
    }
}

TEST(ColorCost, OnlySamplesThatChangeAlongTheRowAndAgainstTheReferenceCount) {
    // Plane 8 x 8 of 16 runs of four equal samples, values 0, 16, 32, ...: 16
    // samples count, each value once: 16 x 4 bits = 8 bytes, e = 8 x 2048 / 16.
    Plane p{std::vector<uint8_t>(64), 8, 8};
    for (size_t i = 0; i < 64; ++i) p.data[i] = static_cast<uint8_t>(16 * (i / 4));
    PlaneRateModel m;
    fw::ColorCostEstimate(m, p.view(), nullptr);
    EXPECT_EQ(m.color_estimate, 1024);
    // A reference within 1 of the first half of the runs and 5 away from the
    // second half leaves 8 samples, each value once: 8 x 3 bits = 3 bytes,
    // e = 3 x 2048 / 8 = 768.
    Plane ref = p;
    for (size_t i = 0; i < 64; ++i) ref.data[i] = static_cast<uint8_t>(ref.data[i] + (i < 32 ? 1 : 5));
    const fw::PlaneView rv = ref.view();
    fw::ColorCostEstimate(m, p.view(), &rv);
    EXPECT_EQ(m.color_estimate, 768);
}

TEST(ColorCost, CorrectionIsTheObservedAverageLessTheEstimate) {
    PlaneRateModel m;
    m.color_estimate = 1500;
    PlaneWriteStat stats[fw::kStatKinds];
    stats[fw::kRateColor] = {true, 700, 101};  // 100 colors of 7 bits, reported as values + 1
    fw::RateModelRecord(m, stats);
    EXPECT_EQ(m.color_bias, 256 * 700 / 101 - 1500);
    // Nothing reported: the correction stays.
    const PlaneWriteStat none[fw::kStatKinds];
    fw::RateModelRecord(m, none);
    EXPECT_EQ(m.color_bias, 256 * 700 / 101 - 1500);
}

}  // namespace
