// Entropy estimates of 8-bit samples, in bytes, used by the color cost and
// the frame complexity.
#pragma once

#include <cstdint>
#include <span>

#include "orvomake/analysis/analysis_types.h"

namespace fw {

using SampleHistogram = uint32_t[256];

// Sum over the values of n x min(-log2(n / N), 32) bits, N the total count,
// in bytes rounded to the nearest integer (halves to even). 0 for an empty
// histogram.
uint64_t EntropyBytes(const SampleHistogram& histogram);

// Histogram of every sample of a plane.
void HistogramAll(const PlaneView& plane, SampleHistogram& histogram);

// Histogram of the samples that differ from the sample at the same place of
// `other` (same size) by more than `threshold`.
void HistogramChanged(const PlaneView& plane, const PlaneView& other, int threshold,
                      SampleHistogram& histogram);

// Histogram of the samples that differ from the preceding sample in raster
// order (the first always counts); with a reference plane, only those that
// also differ from the reference sample at the same place by more than 1.
// Returns the number of samples counted.
uint64_t HistogramColorChanges(const PlaneView& plane, const PlaneView* reference,
                               SampleHistogram& histogram);

}  // namespace fw
