// Start values and clamps of the plane rate models.
#include "orvomake/rate/rate_model_tables.h"

namespace fw {

// Kinds in RateKind order: block type, sub-block type, color, 8 pattern
// values, motion vector, intra DC, inter DC, run value.
const uint32_t kRateStartBits[3][kRateKinds] = {
    {17, 13, 0, 510, 80, 94, 60, 35},  // Y
    {12, 10, 0, 550, 90, 98, 65, 35},  // Cr, Cb
    {13, 9, 0, 510, 70, 92, 57, 31},   // alpha
};

const int32_t kRateCostMin[kRateKinds] = {102, 76, 640, 8192, 1024, 1152, 947, 384};
const int32_t kRateCostMax[kRateKinds] = {1024, 1024, 2048, 16384, 2560, 2816, 2816, 1024};

}  // namespace fw
