// Frame complexity from plane entropies.
#include "orvomake/rate/complexity.h"

#include "orvomake/rate/entropy.h"

namespace fw {

uint64_t FrameComplexity(const FramePlanes& frame, const FramePlanes& previous, bool key) {
    SampleHistogram histogram;
    uint64_t sum = 0;
    for (int p = 0; p < 4; ++p) {
        if (!frame.coded[p]) continue;
        // A frame without previous planes is measured in full, like a key frame, but gets no 1.5
        // weight.
        if (key || !previous.plane[p].data)
            HistogramAll(frame.plane[p], histogram);
        else
            HistogramChanged(frame.plane[p], previous.plane[p], 2, histogram);
        sum += EntropyBytes(histogram);
    }
    // This is integer arithmetic, so a sum of 101 gives 151.
    return key ? sum * 3 / 2 : sum;
}

}  // namespace fw
