// Per-plane cost model of the rate control: the estimated cost of each kind of
// coded value, with the history of what the plane writer reported. The session
// keeps four (Y, Cr, Cb, alpha) across frames; the rate control gives them
// their start values and updates them.
#pragma once

#include <cstdint>

namespace fw {

enum RateKind : int {
    kRateBlockType = 0,
    kRateSubBlockType,
    kRateColor,
    kRatePattern,
    kRateMotion,
    kRateIntraDc,
    kRateInterDc,
    kRateRun,
    kRateKinds
};

constexpr int kRateHistory = 4;

struct PlaneRateModel {
    int32_t cost[kRateKinds] = {};                   // 1/256 bits per value
    uint32_t bits[kRateKinds][kRateHistory] = {};    // last reported bits
    uint32_t values[kRateKinds][kRateHistory] = {};  // last reported value counts
    int32_t color_estimate = 0;                      // e: entropy estimate of colors
    int32_t color_bias = 0;                          // r: observed minus estimate
};

}  // namespace fw
