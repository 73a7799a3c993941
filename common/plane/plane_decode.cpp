// Plane decoder: tree descriptors, then block rows, each preceded by the
// chunks that are due, then the blocks of the row.
#include "common/plane/plane_decode.h"

#include <algorithm>

#include "common/plane/block_texture.h"
#include "common/plane/blocks.h"
#include "common/plane/bundles.h"
#include "common/plane/scan_tables.h"
#include "common/plane/trees.h"

namespace fw {

const char* plane_status_text(PlaneStatus status) {
    switch (status) {
        case PlaneStatus::ok:
            return "ok";
        case PlaneStatus::bad_geometry:
            return "bad plane geometry";
        case PlaneStatus::truncated:
            return "plane bitstream truncated";
        case PlaneStatus::bad_tree:
            return "bad tree descriptor";
        case PlaneStatus::bad_block_type:
            return "bad block type";
        case PlaneStatus::bad_scaled:
            return "misplaced scaled block";
        case PlaneStatus::bad_motion:
            return "motion offset outside the reference plane";
        case PlaneStatus::no_reference:
            return "block needs a reference plane";
        case PlaneStatus::bundle_exhausted:
            return "block data missing from its bundle";
        case PlaneStatus::bad_data:
            return "bad block data";
    }
    return "unknown plane error";
}

// A negative max_width is stored as 0, so every later plane_decode with this scratch fails with
// bad_geometry, because widths must be positive and no wider than max_width(). The bundle buffers
// are allocated here, once, sized from the stored width.
PlaneScratch::PlaneScratch(int max_width)
    : max_width_(std::max(max_width, 0)), bundles_(std::make_unique<PlaneBundles>(max_width_)) {}

PlaneScratch::~PlaneScratch() = default;

namespace {

// Largest plane side accepted; keeps every sample offset far inside ptrdiff_t.
constexpr int kMaxPlaneSide = 1 << 15;

// Decodes a single plane in one call to run(). It holds the bit reader, the caller's arguments and
// the shared bundle buffers. bw_ and bh_ are the plane size in 8 x 8 blocks.
class PlaneDecoder {
public:
    PlaneDecoder(std::span<const uint8_t> bits, const PlaneDecodeArgs& a, PlaneBundles& b)
        : r_(bits), a_(a), b_(b), bw_(a.width / 8), bh_(a.height / 8) {}

    PlaneStatus run();
    uint64_t bytes_used() const { return r_.bytes_used(); }
    bool overrun() const { return r_.overrun(); }

private:
    PlaneStatus read_trees();
    PlaneStatus refill_bundles();
    PlaneStatus decode_row(int by);
    PlaneStatus decode_content(uint32_t type, uint8_t* dst, ptrdiff_t pitch);
    PlaneStatus decode_run(uint8_t* dst, ptrdiff_t pitch);
    PlaneStatus motion_source(int bx, int by, const uint8_t*& src);

    // Hands out n values of a byte bundle, or null when the chunk is short.
    const uint8_t* take(Bundle b, uint32_t n) {
        BundleState& s = b_.state[b];
        if (s.count - s.pos < n) return nullptr;
        const uint8_t* p = b_.bytes[b].data() + s.pos;
        s.pos += n;
        return p;
    }
    bool take_dc(Bundle b, int& v) {
        // Intra DC values come from dc[0] and inter DC values from dc[1], matching where
        // refill_bundles stores them.
        BundleState& s = b_.state[b];
        if (s.pos >= s.count) return false;
        v = b_.dc[b - kBundleIntraDc][s.pos++];
        return true;
    }

    uint8_t* block_at(int bx, int by) const {
        // The offset is computed in ptrdiff_t so large planes cannot overflow int. For example, bx
        // = 3, by = 2 and pitch 640 give 16 * 640 + 24 = 10264.
        return a_.dst + ptrdiff_t{8} * by * a_.pitch + ptrdiff_t{8} * bx;
    }

    void mark(int bx, int by) {
        if (!a_.change_mask) return;
        // A mask cell covers 16 x 16 luma samples, so luma block coordinates are halved: block (5,
        // 3) marks cell (2, 1). Chroma blocks map one to one.
        if (a_.kind == PlaneKind::luma) {
            bx >>= 1;
            by >>= 1;
        }
        a_.change_mask[by * a_.mask_pitch + bx] = 1;
    }

    BitReader r_;
    const PlaneDecodeArgs& a_;
    PlaneBundles& b_;
    const int bw_, bh_;
    // Holds the bit width of each bundle's chunk count, derived from the plane width once per run.
    int count_width_[kBundleCount] = {};
    // This single value is passed to every colors chunk decode, so it belongs to the plane as a
    // whole, not to one chunk.
    uint32_t color_high_ = 0;
    TreeDecoder block_types_, sub_types_, color_ctx_[16], colors_, patterns_, x_offsets_, y_offsets_, runs_;
};

PlaneStatus PlaneDecoder::run() {
    // Every bundle restarts empty and unfinished, and scaled_above is cleared, because the scratch
    // buffers are reused from plane to plane.
    for (int b = 0; b < kBundleCount; ++b) {
        count_width_[b] = bundle_count_width(static_cast<Bundle>(b), a_.width);
        b_.state[b] = BundleState{};
    }
    std::fill(b_.scaled_above.begin(), b_.scaled_above.end(), 0);
    if (PlaneStatus s = read_trees(); s != PlaneStatus::ok) return s;
    for (int by = 0; by < bh_; ++by) {
        if (PlaneStatus s = refill_bundles(); s != PlaneStatus::ok) return s;
        if (PlaneStatus s = decode_row(by); s != PlaneStatus::ok) return s;
        // A stream that ran out mid-row stops the decode here rather than decoding further rows
        // from missing bits.
        if (r_.overrun()) return PlaneStatus::truncated;
    }
    // A scaled block on the last row pair whose lower half never came.
    if (std::find(b_.scaled_above.begin(), b_.scaled_above.end(), 1) != b_.scaled_above.end())
        return PlaneStatus::bad_scaled;
    return r_.overrun() ? PlaneStatus::truncated : PlaneStatus::ok;
}

PlaneStatus PlaneDecoder::read_trees() {
    // The descriptors must come in this fixed order: block types, sub-types, the 16 color
    // contexts, colors, patterns, x offsets, y offsets, runs. A single Tree is reused for all of
    // them.
    TreeDecoder* order[] = {&block_types_, &sub_types_};
    Tree t;
    for (TreeDecoder* d : order) {
        if (!read_tree(r_, t)) return PlaneStatus::bad_tree;
        build_tree_decoder(t, *d);
    }
    for (TreeDecoder& d : color_ctx_) {
        if (!read_tree(r_, t)) return PlaneStatus::bad_tree;
        build_tree_decoder(t, d);
    }
    for (TreeDecoder* d : {&colors_, &patterns_, &x_offsets_, &y_offsets_, &runs_}) {
        if (!read_tree(r_, t)) return PlaneStatus::bad_tree;
        build_tree_decoder(t, *d);
    }
    return r_.overrun() ? PlaneStatus::truncated : PlaneStatus::ok;
}

PlaneStatus PlaneDecoder::refill_bundles() {
    for (int i = 0; i < kBundleCount; ++i) {
        const Bundle b = static_cast<Bundle>(i);
        BundleState& s = b_.state[b];
        // Only a bundle whose chunk is used up is refilled, so leftover values carry over into the
        // next row. A count of 0 finishes the bundle for the rest of the plane; any later take
        // from it fails with bundle_exhausted.
        if (s.finished || s.pos < s.count) continue;
        const uint32_t c = r_.read(count_width_[b]);  // never above the buffer's capacity
        s.pos = 0;
        s.count = 0;
        if (c == 0) {
            s.finished = true;
            continue;
        }
        switch (b) {
            case kBundleBlockTypes:
                // Only the two type decodes report bad values here; the other decoders are not
                // checked at this point.
                if (!decode_type_values(r_, block_types_, c, b_.bytes[b].data()))
                    return PlaneStatus::bad_data;
                break;
            case kBundleSubTypes:
                if (!decode_type_values(r_, sub_types_, c, b_.bytes[b].data())) return PlaneStatus::bad_data;
                break;
            case kBundleColors:
                decode_color_values(r_, color_ctx_, colors_, c, b_.bytes[b].data(), color_high_,
                                    a_.folded_colors);
                break;
            case kBundlePatterns:
                decode_pattern_values(r_, patterns_, c, b_.bytes[b].data());
                break;
            case kBundleXOffsets:
                decode_offset_values(r_, x_offsets_, c, reinterpret_cast<int8_t*>(b_.bytes[b].data()));
                break;
            case kBundleYOffsets:
                decode_offset_values(r_, y_offsets_, c, reinterpret_cast<int8_t*>(b_.bytes[b].data()));
                break;
            case kBundleIntraDc:
                decode_dc_values(r_, true, c, b_.dc[0].data());
                break;
            case kBundleInterDc:
                decode_dc_values(r_, false, c, b_.dc[1].data());
                break;
            case kBundleRuns:
                decode_run_values(r_, runs_, c, b_.bytes[b].data());
                break;
            default:
                break;
        }
        // count is set only after a successful decode; on any early return it stays 0 and the
        // chunk is empty.
        s.count = c;
        if (r_.overrun()) return PlaneStatus::truncated;
    }
    return PlaneStatus::ok;
}

PlaneStatus PlaneDecoder::motion_source(int bx, int by, const uint8_t*& src) {
    if (!a_.ref) return PlaneStatus::no_reference;
    // Offsets are signed bytes added to the block's sample position. For example, bx = 2 with an x
    // byte of 0xF6 (-10) gives x = 6.
    const uint8_t* xo = take(kBundleXOffsets, 1);
    const uint8_t* yo = take(kBundleYOffsets, 1);
    if (!xo || !yo) return PlaneStatus::bundle_exhausted;
    const int x = 8 * bx + static_cast<int8_t>(*xo);
    const int y = 8 * by + static_cast<int8_t>(*yo);
    // The whole 8 x 8 source must lie inside the reference plane: x runs from 0 to width - 8, and
    // y from 0 to height - 8.
    if (x < 0 || y < 0 || x > a_.width - 8 || y > a_.height - 8) return PlaneStatus::bad_motion;
    src = a_.ref + y * a_.pitch + x;
    return PlaneStatus::ok;
}

PlaneStatus PlaneDecoder::decode_run(uint8_t* dst, ptrdiff_t pitch) {
    // The 4 bits select one scan order of kRunPatterns. Each order lists 64 positions encoded as
    // row * 8 + column.
    const uint8_t* order = kRunPatterns[r_.read(4)];
    uint32_t n = 0;
    while (n < 63) {
        const uint8_t* rv = take(kBundleRuns, 1);
        if (!rv) return PlaneStatus::bundle_exhausted;
        // A run value v covers v + 1 positions. The test below keeps n within 64, so order is
        // never indexed past 63.
        const uint32_t run = *rv + 1u;
        if (n + run > 64) return PlaneStatus::bad_data;
        // A set bit repeats one color over the whole run; a clear bit takes a separate color for
        // each position.
        if (r_.read_bit()) {
            const uint8_t* c = take(kBundleColors, 1);
            if (!c) return PlaneStatus::bundle_exhausted;
            for (uint32_t i = 0; i < run; ++i) {
                const unsigned idx = order[n + i];
                dst[(idx >> 3) * pitch + (idx & 7)] = *c;
            }
        } else {
            const uint8_t* c = take(kBundleColors, run);
            if (!c) return PlaneStatus::bundle_exhausted;
            for (uint32_t i = 0; i < run; ++i) {
                const unsigned idx = order[n + i];
                dst[(idx >> 3) * pitch + (idx & 7)] = c[i];
            }
        }
        n += run;
    }
    // The loop exits with n equal to 63 or 64. For example, runs of 10 and 53 give n = 63, and the
    // last position then takes one color without a run value.
    if (n == 63) {
        const uint8_t* c = take(kBundleColors, 1);
        if (!c) return PlaneStatus::bundle_exhausted;
        const unsigned idx = order[63];
        dst[(idx >> 3) * pitch + (idx & 7)] = *c;
    }
    return PlaneStatus::ok;
}

// The block types that draw only on the bundles and the block's own bits:
// RUN, INTRA, FILL, PATTERN and RAW (also the sub-types of scaled blocks).
PlaneStatus PlaneDecoder::decode_content(uint32_t type, uint8_t* dst, ptrdiff_t pitch) {
    // pitch is the plane pitch, or 8 when a scaled block decodes its sub-type into a small 8 x 8
    // buffer.
    switch (type) {
        case kBlockRun:
            return decode_run(dst, pitch);
        case kBlockIntra: {
            int dc;
            // INTRA takes its DC from the intra DC bundle; the remaining coefficients come
            // straight from the bitstream.
            if (!take_dc(kBundleIntraDc, dc)) return PlaneStatus::bundle_exhausted;
            return decode_transform_block(r_, dc, true, dst, pitch) ? PlaneStatus::ok : PlaneStatus::bad_data;
        }
        case kBlockFill: {
            const uint8_t* c = take(kBundleColors, 1);
            if (!c) return PlaneStatus::bundle_exhausted;
            fill_block(dst, pitch, *c);
            return PlaneStatus::ok;
        }
        case kBlockPattern: {
            // PATTERN takes two colors and eight pattern bytes. If either take fails, the whole
            // block fails.
            const uint8_t* c = take(kBundleColors, 2);
            if (!c) return PlaneStatus::bundle_exhausted;
            const uint8_t* rows = take(kBundlePatterns, 8);
            if (!rows) return PlaneStatus::bundle_exhausted;
            pattern_block(dst, pitch, c[0], c[1], rows);
            return PlaneStatus::ok;
        }
        case kBlockRaw: {
            const uint8_t* c = take(kBundleColors, 64);
            if (!c) return PlaneStatus::bundle_exhausted;
            raw_block(dst, pitch, c);
            return PlaneStatus::ok;
        }
        default:
            return PlaneStatus::bad_block_type;
    }
}

PlaneStatus PlaneDecoder::decode_row(int by) {
    const bool odd = (by & 1) != 0;
    int bx = 0;
    while (bx < bw_) {
        const uint8_t* tv = take(kBundleBlockTypes, 1);
        if (!tv) return PlaneStatus::bundle_exhausted;
        const uint32_t type = *tv;
        uint8_t* dst = block_at(bx, by);

        // A SCALED block can only start on an even row, since a SCALED value on an odd row without
        // a pending upper half fails the check below. Its lower half costs one type value and no
        // data, and it covers two columns.
        if (odd) {
            // The lower half of a scaled block must be announced by exactly one
            // SCALED value at its first column, and only there.
            const bool lower_half = b_.scaled_above[static_cast<size_t>(bx)] != 0;
            if (lower_half != (type == kBlockScaled)) return PlaneStatus::bad_scaled;
            if (lower_half) {
                b_.scaled_above[static_cast<size_t>(bx)] = 0;
                mark(bx, by);
                mark(bx + 1, by);
                bx += 2;
                continue;
            }
        }
        // SKIP leaves the change mask untouched, since it copies the reference without change.
        if (type != kBlockSkip) mark(bx, by);

        switch (type) {
            case kBlockSkip:
                if (!a_.ref) return PlaneStatus::no_reference;
                // dst and ref share a pitch, so the same offset from each base gives the
                // co-located reference block.
                copy_block(dst, a_.pitch, a_.ref + (dst - a_.dst), a_.pitch);
                break;
            case kBlockScaled: {
                // A scaled block covers 2 x 2 blocks, so it needs one more column and one more row
                // inside the plane.
                if (bx + 1 >= bw_ || by + 1 >= bh_) return PlaneStatus::bad_scaled;
                const uint8_t* st = take(kBundleSubTypes, 1);
                if (!st) return PlaneStatus::bundle_exhausted;
                if (!is_scaled_sub_type(*st)) return PlaneStatus::bad_block_type;
                // A FILL sub-type is painted directly at 16 x 16. Every other sub-type is decoded
                // at 8 x 8 and then enlarged.
                if (*st == kBlockFill) {
                    const uint8_t* c = take(kBundleColors, 1);
                    if (!c) return PlaneStatus::bundle_exhausted;
                    for (int y = 0; y < 16; ++y) std::memset(dst + y * a_.pitch, *c, 16);
                } else {
                    alignas(16) uint8_t small[64];
                    if (PlaneStatus s = decode_content(*st, small, 8); s != PlaneStatus::ok) return s;
                    enlarge_block(dst, a_.pitch, small);
                }
                // Column bx was already marked above. The lower row is marked when its SCALED
                // value is read.
                mark(bx + 1, by);
                b_.scaled_above[static_cast<size_t>(bx)] = 1;
                bx += 2;
                continue;
            }
            case kBlockMotion: {
                const uint8_t* src;
                if (PlaneStatus s = motion_source(bx, by, src); s != PlaneStatus::ok) return s;
                copy_block(dst, a_.pitch, src, a_.pitch);
                break;
            }
            case kBlockResidue: {
                const uint8_t* src;
                if (PlaneStatus s = motion_source(bx, by, src); s != PlaneStatus::ok) return s;
                copy_block(dst, a_.pitch, src, a_.pitch);
                // RESIDUE reads a 7-bit count of operations, which are applied on top of the
                // copied block.
                const int ops = static_cast<int>(r_.read(7));
                if (!decode_residue_block(r_, ops, dst, a_.pitch)) return PlaneStatus::bad_data;
                break;
            }
            case kBlockInter: {
                const uint8_t* src;
                if (PlaneStatus s = motion_source(bx, by, src); s != PlaneStatus::ok) return s;
                int dc;
                // The DC is taken before anything is written, so an empty DC bundle fails without
                // touching dst.
                if (!take_dc(kBundleInterDc, dc)) return PlaneStatus::bundle_exhausted;
                copy_block(dst, a_.pitch, src, a_.pitch);
                if (!decode_transform_block(r_, dc, false, dst, a_.pitch)) return PlaneStatus::bad_data;
                break;
            }
            default:
                if (PlaneStatus s = decode_content(type, dst, a_.pitch); s != PlaneStatus::ok) return s;
                break;
        }
        ++bx;
    }
    return PlaneStatus::ok;
}

}  // namespace

PlaneDecodeResult plane_decode(std::span<const uint8_t> bits, const PlaneDecodeArgs& args,
                               PlaneScratch& scratch) {
    PlaneDecodeResult res;
    // Geometry is checked before any buffer is touched. Both sides must be positive multiples of 8
    // and at most 32768, the width must fit the scratch, pitch must be at least the width, and a
    // mask needs a positive pitch.
    if (args.width <= 0 || args.height <= 0 || args.width % 8 || args.height % 8 ||
        args.width > scratch.max_width() || args.width > kMaxPlaneSide || args.height > kMaxPlaneSide ||
        args.pitch < args.width || !args.dst || (args.change_mask && args.mask_pitch <= 0)) {
        res.status = PlaneStatus::bad_geometry;
        return res;
    }
    PlaneDecoder dec(bits, args, scratch.bundles());
    res.status = dec.run();
    // Whatever went wrong after the data ran out, the cause is the missing data.
    if (res.status != PlaneStatus::ok && dec.overrun()) res.status = PlaneStatus::truncated;
    // The reader may count past the end after an overrun, so the reported size is capped at the
    // input length.
    res.bytes_used = static_cast<size_t>(std::min<uint64_t>(dec.bytes_used(), bits.size()));
    return res;
}

}  // namespace fw
