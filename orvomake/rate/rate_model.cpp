// Plane rate model: start values, the per-frame cost update and what the
// plane writer teaches it.
#include "orvomake/rate/rate_model.h"

#include <algorithm>

namespace fw {
namespace {

// Bounds come from the per-kind tables; the result fits int32 because both bounds are int32.
int32_t clamp_cost(int64_t cost, int kind) {
    return static_cast<int32_t>(std::clamp<int64_t>(cost, kRateCostMin[kind], kRateCostMax[kind]));
}

}  // namespace

// Update skips color, so its cost is set here to the minimum. With equal start pairs the cost is
// 256 x start bits / 10 whatever the history length: luma block type gives 256 x 17 / 10 = 435,
// inside [102, 1024].
void RateModelStart(PlaneRateModel& m, RateModelPlane plane) {
    m = PlaneRateModel{};
    for (int k = 0; k < kRateKinds; ++k) {
        if (k == kRateColor) continue;
        for (int i = 0; i < kRateHistory; ++i) {
            m.bits[k][i] = kRateStartBits[plane][k];
            m.values[k][i] = kRateStartValues;
        }
    }
    RateModelUpdate(m);
    m.cost[kRateColor] = kRateCostMin[kRateColor];
}

void RateModelUpdate(PlaneRateModel& m) {
    for (int k = 0; k < kRateKinds; ++k) {
        if (k == kRateColor) continue;
        uint64_t bits = 0, values = 0;
        for (int i = 0; i < kRateHistory; ++i) {
            bits += m.bits[k][i];
            values += m.values[k][i];
        }
        // An empty history (never reached from the start values) costs the most.
        m.cost[k] = values == 0 ? kRateCostMax[k] : clamp_cost(static_cast<int64_t>(256 * bits / values), k);
        // The oldest pair drops out and the newest slot keeps its pair; if the writer reports
        // nothing for a kind, that pair is counted twice in the next cost.
        for (int i = 0; i + 1 < kRateHistory; ++i) {
            m.bits[k][i] = m.bits[k][i + 1];
            m.values[k][i] = m.values[k][i + 1];
        }
    }
}

void RateModelRecord(PlaneRateModel& m, std::span<const PlaneWriteStat, kStatKinds> stats) {
    for (int k = 0; k < kRateKinds; ++k) {
        const PlaneWriteStat& st = stats[k];
        // Absent kinds and zero value counts are skipped, which also keeps the division below from
        // dividing by zero.
        if (!st.present || st.values == 0) continue;
        if (k == kRateColor) {
            // Example: 300 bits over 100 values is 768 in 1/256 bit; with an estimate of 700 the
            // bias becomes 68.
            m.color_bias = static_cast<int32_t>(256 * int64_t{st.bits} / st.values - m.color_estimate);
        } else {
            m.bits[k][kRateHistory - 1] = st.bits;
            m.values[k][kRateHistory - 1] = st.values;
        }
    }
}

// The int32 costs are cast to unsigned; the minimum clamps in the tables are positive, so clamped
// costs stay positive.
CostModel RateModelCosts(const PlaneRateModel& m) {
    CostModel c;
    c.block_type = static_cast<uint32_t>(m.cost[kRateBlockType]);
    c.sub_block_type = static_cast<uint32_t>(m.cost[kRateSubBlockType]);
    c.color = static_cast<uint32_t>(m.cost[kRateColor]);
    c.pattern8 = static_cast<uint32_t>(m.cost[kRatePattern]);
    c.motion_vector = static_cast<uint32_t>(m.cost[kRateMotion]);
    c.intra_dc = static_cast<uint32_t>(m.cost[kRateIntraDc]);
    c.inter_dc = static_cast<uint32_t>(m.cost[kRateInterDc]);
    c.run = static_cast<uint32_t>(m.cost[kRateRun]);
    return c;
}

}  // namespace fw
