// Start values and clamps of the plane rate models, per plane and kind of
// coded value.
#pragma once

#include <cstdint>

#include "orvomake/core/plane_rate_model.h"

namespace fw {

// Which start values a plane model takes.
enum RateModelPlane : int { kRatePlaneLuma = 0, kRatePlaneChroma = 1, kRatePlaneAlpha = 2 };

// Bits that the history starts with for each kind (the color kind has none),
// against kRateStartValues values per slot.
extern const uint32_t kRateStartBits[3][kRateKinds];
inline constexpr uint32_t kRateStartValues = 10;

// Clamps of the cost per value, in 1/256 bit.
extern const int32_t kRateCostMin[kRateKinds];
extern const int32_t kRateCostMax[kRateKinds];

}  // namespace fw
