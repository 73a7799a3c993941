// Resampling a 32-bit picture to another size with one of three kernels:
// bicubic (Mitchell-Netravali, B = C = 1/3), bilinear (triangle) or nearest
// (box). Each axis has a contribution table, built once per size pair.
#pragma once

#include <cstdint>
#include <vector>

#include "filter_kernels.h"

namespace fw::input::filters {

enum class Quality : uint32_t { bicubic = 0, bilinear = 1, nearest = 2 };

// The weights and source indices of one axis, destination size `to` from
// source size `from`.
struct AxisTable {
    std::vector<double> weights;
    std::vector<uint32_t> indices;
    std::vector<uint32_t> counts;
    uint32_t stride = 0;
    Contributions view() const { return {weights.data(), indices.data(), counts.data(), stride}; }
};
AxisTable build_axis(uint32_t to, uint32_t from, Quality quality);

// The kernel's value at t, and its support.
double kernel_value(Quality quality, double t);
double kernel_support(Quality quality);

class Resampler {
public:
    // Rebuilds the tables when a size or the quality changed.
    void prepare(uint32_t dest_width, uint32_t dest_height, uint32_t source_width, uint32_t source_height,
                 Quality quality);
    // Source: 32-bit pixels, `source_pitch` bytes per row (top row first).
    // Destination: dest_width x dest_height 32-bit pixels, tightly packed.
    void run(const uint8_t* source, ptrdiff_t source_pitch, uint32_t* dest, const FilterKernels& kernels);

    uint32_t dest_width() const { return dw_; }
    uint32_t dest_height() const { return dh_; }

private:
    uint32_t dw_ = 0, dh_ = 0, sw_ = 0, sh_ = 0;
    Quality quality_ = Quality::bicubic;
    bool ready_ = false;
    AxisTable across_, down_;
    // Horizontally filtered source rows, kept while the destination rows
    // below still need them: slot k holds source row slot_row_[k].
    double* filtered_row(uint32_t source_row, uint32_t dest_row, const uint8_t* source,
                         ptrdiff_t source_pitch, const FilterKernels& k);
    std::vector<double> widened_, slots_;
    std::vector<int64_t> slot_row_;
    std::vector<uint64_t> slot_used_;
    uint64_t clock_ = 0;
};

}  // namespace fw::input::filters
