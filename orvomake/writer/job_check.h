// Checks a plane write job before any coding: plane geometry, buffers, and
// that the decisions describe a plane a decoder can rebuild.
#pragma once

#include "orvomake/writer/plane_writer.h"

namespace fw {

// Largest plane side the decoder accepts.
inline constexpr uint32_t kMaxWriterPlaneSide = 1u << 15;

// True when the job can be coded as far as its description goes: sizes are
// non-zero multiples of 8 (at most kMaxWriterPlaneSide), the source, recon and
// decision spans are large enough, every decision holds a valid type and
// parameter, scaled areas are complete 16 x 16 areas starting on an even block
// row, and every motion offset keeps the moved block inside the plane. When a
// block needs the reference plane, the reference must match the source size
// and must not share memory with the reconstruction.
[[nodiscard]] bool check_plane_job(const PlaneWriteJob& job);

}  // namespace fw
