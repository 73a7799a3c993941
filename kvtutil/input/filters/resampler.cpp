// Contribution tables and the two-pass resampling: each source row is filtered
// horizontally into double sums once, kept while destination rows need it,
// and each destination row is the vertical weighted sum of its rows.
#include "resampler.h"

#include <algorithm>
#include <cmath>

namespace fw::input::filters {

namespace {

// A source index outside the picture, mirrored back into it.
uint32_t mirror(int64_t j, uint32_t size) {
    // Reflects without repeating the edge sample. For size 5, -1 maps to 1, 5 maps to 3 and 6 maps
    // to 2. Offsets beyond one picture length wrap by the modulo.
    const int64_t s = size;
    if (j < 0) return static_cast<uint32_t>((-j) % s);
    if (j >= s) return static_cast<uint32_t>(s - ((j - s + 1) % s) - 1);
    return static_cast<uint32_t>(j);
}

}  // namespace

// Half-width of each kernel in source samples at scale 1.
double kernel_support(Quality q) {
    switch (q) {
        case Quality::bilinear:
            return 1.0;
        case Quality::nearest:
            return 0.5;
        default:
            return 2.0;
    }
}

double kernel_value(Quality q, double t) {
    const double a = std::fabs(t);
    switch (q) {
        case Quality::bilinear:
            return a < 1.0 ? 1.0 - a : 0.0;
        case Quality::nearest:
            // Half-open interval, so a point exactly midway between two samples picks only one of
            // them.
            return t > -0.5 && t <= 0.5 ? 1.0 : 0.0;
        default:
            // Both pieces give 1/18 at a = 1 and the outer piece reaches 0 at a = 2, so the curve
            // is continuous. Its value at 0 is 8/9.
            if (a < 1.0) return (7.0 / 6.0) * a * a * a - 2.0 * a * a + 8.0 / 9.0;
            if (a < 2.0) return -(7.0 / 18.0) * a * a * a + 2.0 * a * a - (10.0 / 3.0) * a + 16.0 / 9.0;
            return 0.0;
    }
}

AxisTable build_axis(uint32_t to, uint32_t from, Quality q) {
    AxisTable t;
    const double support = kernel_support(q);
    const double scale =
        (to == 1 || from == 1) ? double(to) / double(from) : double(to - 1) / double(from - 1);
    const bool enlarging = scale >= 1.0;
    // When shrinking, the kernel is stretched by 1 / scale. Bicubic at scale 0.5 covers 4 source
    // samples each side.
    const double width = enlarging ? support : support / scale;
    t.stride =
        static_cast<uint32_t>(enlarging ? std::lround(2.0 * width + 1.0) : std::ceil(2.0 * width + 1.0));
    t.weights.assign(size_t{to} * t.stride, 0.0);
    t.indices.assign(size_t{to} * t.stride, 0);
    t.counts.assign(to, 0);
    for (uint32_t i = 0; i < to; ++i) {
        const double centre = double(i) / scale;
        double* w = &t.weights[size_t{i} * t.stride];
        uint32_t* idx = &t.indices[size_t{i} * t.stride];
        uint32_t n = 0;
        double sum = 0.0;
        // Taps run from ceil(centre - width) to floor(centre + width). A bicubic enlarging centre
        // of 2.5 gives sources 1..4, which is 4 taps.
        const int64_t last = static_cast<int64_t>(std::floor(centre + width));
        for (int64_t j = static_cast<int64_t>(std::ceil(centre - width)); j <= last && n < t.stride;
             ++j, ++n) {
            const double d = centre - double(j);
            // When shrinking, the stretched kernel is evaluated at d * scale and scaled down so
            // its area stays 1.
            w[n] = enlarging ? kernel_value(q, d) : scale * kernel_value(q, d * scale);
            idx[n] = mirror(j, from);
            sum += w[n];
        }
        // Normalises the weights to sum to 1. A zero sum leaves them as they are.
        if (sum != 0.0)
            for (uint32_t k = 0; k < n; ++k) w[k] /= sum;
        t.counts[i] = n;
    }
    return t;
}

void Resampler::prepare(uint32_t dw, uint32_t dh, uint32_t sw, uint32_t sh, Quality q) {
    // Unchanged sizes and quality keep the tables and buffers.
    if (ready_ && dw == dw_ && dh == dh_ && sw == sw_ && sh == sh_ && q == quality_) return;
    across_ = build_axis(dw, sw, q);
    down_ = build_axis(dh, sh, q);
    // One slot more than the largest tap count. A destination row needs at most stride distinct
    // source rows, so filtered_row always finds a slot that the row does not read.
    const uint32_t slots = down_.stride + 1;
    widened_.assign(size_t{sw} * 4, 0.0);
    slots_.assign(size_t{slots} * dw * 4, 0.0);
    slot_row_.assign(slots, -1);
    slot_used_.assign(slots, 0);
    dw_ = dw, dh_ = dh, sw_ = sw, sh_ = sh, quality_ = q;
    ready_ = true;
}

double* Resampler::filtered_row(uint32_t source_row, uint32_t dest_row, const uint8_t* source,
                                ptrdiff_t pitch, const FilterKernels& k) {
    const size_t row_size = size_t{dw_} * 4;
    // Each call is a new time stamp, which the least-recently-used choice compares.
    ++clock_;
    for (size_t s = 0; s < slot_row_.size(); ++s)
        if (slot_row_[s] == source_row) {
            slot_used_[s] = clock_;
            return &slots_[s * row_size];
        }
    // The least recently used slot that the destination row does not read.
    const uint32_t* taps = &down_.indices[size_t{dest_row} * down_.stride];
    const uint32_t count = down_.counts[dest_row];
    size_t victim = slot_row_.size();
    for (size_t s = 0; s < slot_row_.size(); ++s) {
        const bool needed =
            slot_row_[s] >= 0 && std::find(taps, taps + count, uint32_t(slot_row_[s])) != taps + count;
        // Empty slots (-1) are never needed and can win. Slots holding rows this destination row
        // reads are skipped, so pointers already returned for it stay valid.
        if (!needed && (victim == slot_row_.size() || slot_used_[s] < slot_used_[victim])) victim = s;
    }
    double* out = &slots_[victim * row_size];
    // widened_ is scratch shared by every call and is overwritten here. Only the slot contents
    // persist.
    k.widen_row(source + static_cast<ptrdiff_t>(source_row) * pitch, sw_, widened_.data());
    k.resample_horizontal(HorizontalJob{widened_.data(), across_.view(), dw_, out});
    slot_row_[victim] = source_row;
    slot_used_[victim] = clock_;
    return out;
}

// prepare must come first, because the tables, slots and sizes come from it.
void Resampler::run(const uint8_t* source, ptrdiff_t source_pitch, uint32_t* dest, const FilterKernels& k) {
    // Forgets the rows of the previous source so they are never reused for this one.
    std::fill(slot_row_.begin(), slot_row_.end(), -1);
    std::vector<const double*> rows(down_.stride);
    for (uint32_t y = 0; y < dh_; ++y) {
        const uint32_t* taps = &down_.indices[size_t{y} * down_.stride];
        const uint32_t count = down_.counts[y];
        // Neighbouring destination rows mostly share source rows, so most of these calls return a
        // slot that is already filtered.
        for (uint32_t t = 0; t < count; ++t) rows[t] = filtered_row(taps[t], y, source, source_pitch, k);
        VerticalJob v{rows.data(), &down_.weights[size_t{y} * down_.stride], count, dw_,
                      reinterpret_cast<uint8_t*>(dest + size_t{y} * dw_)};
        k.resample_vertical(v);
    }
}

}  // namespace fw::input::filters
