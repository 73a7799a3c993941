// The cost of one coded color, estimated per plane before each frame from the
// entropy of the samples that are likely to be sent as colors, and corrected
// by what the plane writer then observed.
#pragma once

#include "orvomake/analysis/analysis_types.h"
#include "orvomake/core/plane_rate_model.h"

namespace fw {

// Sets the model's color estimate e (2048 x entropy bytes per counted sample,
// 640 when nothing counts) and its color cost e + correction, clamped.
// `reference` is null in key frames.
void ColorCostEstimate(PlaneRateModel& m, const PlaneView& plane, const PlaneView* reference);

}  // namespace fw
