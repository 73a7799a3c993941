// Contribution tables and the two-pass resampling: every source row filtered
// horizontally into double sums for a strip of destination columns, then each
// destination row of the strip as the vertical weighted sum of those.
#include "resampler.h"

#include <algorithm>
#include <cmath>

namespace fw::input::filters {

namespace {

// Destination columns per strip: the horizontal sums of a strip stay small
// enough to be read again for every destination row.
constexpr uint32_t kStripColumns = 64;

// A source index outside the picture, mirrored back into it.
uint32_t mirror(int64_t j, uint32_t size) {
    const int64_t s = size;
    if (j < 0) return static_cast<uint32_t>((-j) % s);
    if (j >= s) return static_cast<uint32_t>(s - ((j - s + 1) % s) - 1);
    return static_cast<uint32_t>(j);
}

}  // namespace

double kernel_support(Quality q) {
    switch (q) {
        case Quality::bilinear: return 1.0;
        case Quality::nearest: return 0.5;
        default: return 2.0;
    }
}

double kernel_value(Quality q, double t) {
    const double a = std::fabs(t);
    switch (q) {
        case Quality::bilinear: return a < 1.0 ? 1.0 - a : 0.0;
        case Quality::nearest: return t > -0.5 && t <= 0.5 ? 1.0 : 0.0;
        default:
            if (a < 1.0) return (7.0 / 6.0) * a * a * a - 2.0 * a * a + 8.0 / 9.0;
            if (a < 2.0) return -(7.0 / 18.0) * a * a * a + 2.0 * a * a - (10.0 / 3.0) * a + 16.0 / 9.0;
            return 0.0;
    }
}

AxisTable build_axis(uint32_t to, uint32_t from, Quality q) {
    AxisTable t;
    const double support = kernel_support(q);
    const double scale = (to == 1 || from == 1) ? double(to) / double(from) : double(to - 1) / double(from - 1);
    const bool enlarging = scale >= 1.0;
    const double width = enlarging ? support : support / scale;
    t.stride = static_cast<uint32_t>(enlarging ? std::lround(2.0 * width + 1.0) : std::ceil(2.0 * width + 1.0));
    t.weights.assign(size_t{to} * t.stride, 0.0);
    t.indices.assign(size_t{to} * t.stride, 0);
    t.counts.assign(to, 0);
    for (uint32_t i = 0; i < to; ++i) {
        const double centre = double(i) / scale;
        double* w = &t.weights[size_t{i} * t.stride];
        uint32_t* idx = &t.indices[size_t{i} * t.stride];
        uint32_t n = 0;
        double sum = 0.0;
        const int64_t last = static_cast<int64_t>(std::floor(centre + width));
        for (int64_t j = static_cast<int64_t>(std::ceil(centre - width)); j <= last && n < t.stride; ++j, ++n) {
            const double d = centre - double(j);
            w[n] = enlarging ? kernel_value(q, d) : scale * kernel_value(q, d * scale);
            idx[n] = mirror(j, from);
            sum += w[n];
        }
        if (sum != 0.0)
            for (uint32_t k = 0; k < n; ++k) w[k] /= sum;
        t.counts[i] = n;
    }
    return t;
}

void Resampler::prepare(uint32_t dw, uint32_t dh, uint32_t sw, uint32_t sh, Quality q) {
    if (ready_ && dw == dw_ && dh == dh_ && sw == sw_ && sh == sh_ && q == quality_) return;
    across_ = build_axis(dw, sw, q);
    down_ = build_axis(dh, sh, q);
    strip_.assign(size_t{sh} * kStripColumns * 4, 0.0);
    dw_ = dw, dh_ = dh, sw_ = sw, sh_ = sh, quality_ = q;
    ready_ = true;
}

void Resampler::run(const uint8_t* source, ptrdiff_t source_pitch, uint32_t* dest, const FilterKernels& k) {
    for (uint32_t x0 = 0; x0 < dw_; x0 += kStripColumns) {
        const uint32_t columns = std::min(kStripColumns, dw_ - x0);
        Contributions across = across_.view();
        across.weights += size_t{x0} * across.stride;
        across.indices += size_t{x0} * across.stride;
        across.counts += x0;
        HorizontalJob h;
        h.source = source;
        h.source_pitch = source_pitch;
        h.row_begin = 0, h.row_end = sh_;
        h.x_begin = 0, h.x_end = columns;
        h.across = across;
        h.out = strip_.data();
        h.out_stride = size_t{kStripColumns} * 4;
        k.resample_horizontal(h);
        VerticalJob v;
        v.strip = strip_.data();
        v.strip_stride = h.out_stride;
        v.columns = columns;
        v.y_begin = 0, v.y_end = dh_;
        v.down = down_.view();
        v.dest = reinterpret_cast<uint8_t*>(dest + x0);
        v.dest_pitch = static_cast<ptrdiff_t>(dw_) * 4;
        k.resample_vertical(v);
    }
}

}  // namespace fw::input::filters
