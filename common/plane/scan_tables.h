// Fixed orders of the plane bitstream: the coefficient scan and the visiting
// orders of RUN blocks.
#pragma once

#include <cstdint>

namespace fw {

// Block index (8 x row + column) of coefficient scan position k.
extern const uint8_t kScan[64];

// Block index visited at step i of run pattern p.
extern const uint8_t kRunPatterns[16][64];

}  // namespace fw
