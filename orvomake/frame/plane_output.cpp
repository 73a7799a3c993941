// One plane through the plane writer, and its reconstruction error.
#include "orvomake/frame/plane_output.h"

#include <algorithm>
#include <cstdlib>

namespace fw {

// Fills a PlaneWriteJob from the arguments and runs the writer. Only a kOk status yields ok,
// bytes, stats and an error measured on the reconstruction just written; any other status returns
// the default result with ok false.
PlaneOutput WritePlane(PlaneWriter& writer, const PlaneView& source, const PlaneView& reference,
                       std::span<const BlockDecision> decisions, uint8_t* recon, std::span<uint8_t> out) {
    PlaneOutput result;
    PlaneWriteJob job;
    job.source = source;
    job.reference = reference;
    job.decisions = decisions;
    job.recon = recon;
    // The reconstruction stride is the source width, the same stride PlaneError is given below.
    job.recon_stride = static_cast<ptrdiff_t>(source.width);
    job.out = out;
    const PlaneWriteResult r = writer.write(job);
    if (r.status != PlaneWriteStatus::kOk) return result;
    result.ok = true;
    result.bytes = r.bytes;
    std::copy(std::begin(r.stats), std::end(r.stats), result.stats);
    result.error = PlaneError(source, PlaneView{recon, source.width, source.height, job.recon_stride});
    return result;
}

// Sums each row in 32 bits before adding it to the 64-bit total; a row holds at most 255 × width.
// Example: differences 3, 1, 0, 2 in a row of width 4 add 6.
uint64_t PlaneError(const PlaneView& a, const PlaneView& b) {
    uint64_t sum = 0;
    for (uint32_t y = 0; y < a.height; ++y) {
        const uint8_t* ra = a.at(0, y);
        const uint8_t* rb = b.at(0, y);
        uint32_t row = 0;
        for (uint32_t x = 0; x < a.width; ++x)
            row += static_cast<uint32_t>(std::abs(int{ra[x]} - int{rb[x]}));
        sum += row;
    }
    return sum;
}

}  // namespace fw
