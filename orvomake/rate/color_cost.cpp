// Color cost estimate of a plane.
#include "orvomake/rate/color_cost.h"

#include <algorithm>

#include "orvomake/rate/entropy.h"
#include "orvomake/rate/rate_model_tables.h"

namespace fw {

void ColorCostEstimate(PlaneRateModel& m, const PlaneView& plane, const PlaneView* reference) {
    SampleHistogram histogram;
    const uint64_t counted = HistogramColorChanges(plane, reference, histogram);
    const int64_t floor = kRateCostMin[kRateColor];
    // e is in 1/256 bit per counted sample. For example, 500 entropy bytes over 1000 counted
    // samples give 500 x 2048 / 1000 = 1024, which is 4 bits. With nothing counted, e is the
    // floor.
    const int64_t e = counted == 0 ? floor : static_cast<int64_t>(EntropyBytes(histogram) * 2048 / counted);
    m.color_estimate = static_cast<int32_t>(e);
    // The stored estimate excludes the bias, which is added only to the cost before clamping.
    m.cost[kRateColor] =
        static_cast<int32_t>(std::clamp<int64_t>(e + m.color_bias, floor, kRateCostMax[kRateColor]));
}

}  // namespace fw
