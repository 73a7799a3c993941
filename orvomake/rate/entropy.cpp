// Entropy estimates over sample histograms.
#include "orvomake/rate/entropy.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace fw {

uint64_t EntropyBytes(const SampleHistogram& histogram) {
    // If the counts add up to zero, the function returns 0 and the log is never reached.
    uint64_t total = 0;
    for (uint32_t n : histogram) total += n;
    if (total == 0) return 0;
    const double all = static_cast<double>(total);
    double bits = 0.0;
    for (uint32_t n : histogram) {
        if (n == 0) continue;
        // Each sample costs -log2 of its value's share, capped at 32 bits. For example, eight
        // distinct values seen once each give 8 x 3 = 24 bits, which is 3 bytes.
        const double each = std::min(-std::log2(static_cast<double>(n) / all), 32.0);
        bits += static_cast<double>(n) * each;
    }
    // The default rounding mode rounds halves to even.
    return static_cast<uint64_t>(std::nearbyint(bits / 8.0));
}

void HistogramAll(const PlaneView& plane, SampleHistogram& histogram) {
    // The histogram is cleared on each call, so one buffer can be reused plane after plane.
    std::memset(histogram, 0, sizeof(SampleHistogram));
    for (uint32_t y = 0; y < plane.height; ++y) {
        const uint8_t* row = plane.at(0, y);
        for (uint32_t x = 0; x < plane.width; ++x) ++histogram[row[x]];
    }
}

void HistogramChanged(const PlaneView& plane, const PlaneView& other, int threshold,
                      SampleHistogram& histogram) {
    std::memset(histogram, 0, sizeof(SampleHistogram));
    for (uint32_t y = 0; y < plane.height; ++y) {
        const uint8_t* row = plane.at(0, y);
        const uint8_t* was = other.at(0, y);
        for (uint32_t x = 0; x < plane.width; ++x)
            if (std::abs(int{row[x]} - int{was[x]}) > threshold) ++histogram[row[x]];
    }
}

uint64_t HistogramColorChanges(const PlaneView& plane, const PlaneView* reference,
                               SampleHistogram& histogram) {
    std::memset(histogram, 0, sizeof(SampleHistogram));
    uint64_t counted = 0;
    // `before` carries across rows, so a row's first sample is compared with the last sample of
    // the row above. -1 never equals a sample value of 0 to 255.
    int before = -1;  // the first sample always differs
    for (uint32_t y = 0; y < plane.height; ++y) {
        const uint8_t* row = plane.at(0, y);
        const uint8_t* ref = reference ? reference->at(0, y) : nullptr;
        for (uint32_t x = 0; x < plane.width; ++x) {
            const int v = row[x];
            // `before` advances even for samples that are not counted, so a run of equal samples
            // counts once. With a reference, changes of at most 1 against it are ignored.
            const bool changed = v != before && (!ref || std::abs(v - int{ref[x]}) > 1);
            before = v;
            if (!changed) continue;
            ++histogram[v];
            ++counted;
        }
    }
    return counted;
}

}  // namespace fw
