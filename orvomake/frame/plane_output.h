// Writing one plane: the bitstream, the reconstruction and the error it
// leaves against the source.
#pragma once

#include <cstdint>
#include <span>

#include "orvomake/analysis/analysis_types.h"
#include "orvomake/writer/plane_writer.h"

namespace fw {

struct PlaneOutput {
    bool ok = false;
    uint32_t bytes = 0;  // bitstream length, a multiple of 4
    uint64_t error = 0;  // sum of |reconstruction - source|
    PlaneWriteStat stats[kStatKinds];
};

// `recon` receives the reconstruction with the source's size and a stride of
// its width.
PlaneOutput WritePlane(PlaneWriter& writer, const PlaneView& source, const PlaneView& reference,
                       std::span<const BlockDecision> decisions, uint8_t* recon, std::span<uint8_t> out);

// Sum of absolute differences between two planes of the same size.
uint64_t PlaneError(const PlaneView& a, const PlaneView& b);

}  // namespace fw
