// The plane rate model: estimated cost of each kind of coded value, learnt
// from what the plane writer reports.
#pragma once

#include <span>

#include "orvomake/analysis/analysis_types.h"
#include "orvomake/core/plane_rate_model.h"
#include "orvomake/rate/rate_model_tables.h"
#include "orvomake/writer/plane_writer.h"

namespace fw {

// Start values: every history slot holds (start bits, 10) and the costs are
// derived from them; the color estimate and its correction start at 0.
void RateModelStart(PlaneRateModel& m, RateModelPlane plane);

// Before every frame, for each kind but color: cost = 256 x (sum of the four
// bits) / (sum of the four value counts), clamped; then the history moves on
// by one slot, the newest pair staying in place until the writer replaces it.
void RateModelUpdate(PlaneRateModel& m);

// Takes the statistics the plane writer reported for one plane: each present
// kind but color replaces the newest history pair; the color correction
// becomes the observed average cost minus the estimate.
void RateModelRecord(PlaneRateModel& m, std::span<const PlaneWriteStat, kStatKinds> stats);

// The costs the block analysis estimates with.
CostModel RateModelCosts(const PlaneRateModel& m);

}  // namespace fw
