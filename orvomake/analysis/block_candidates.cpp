// Candidate lists of 8 x 8 blocks and 16 x 16 areas.
#include "orvomake/analysis/block_candidates.h"

#include <cstring>

#include "orvomake/analysis/block_sort.h"
#include "orvomake/analysis/candidate_buffer.h"
#include "orvomake/analysis/hull.h"
#include "orvomake/analysis/pattern_kernels.h"
#include "orvomake/analysis/run_candidates.h"
#include "orvomake/analysis/run_coding.h"
#include "orvomake/analysis/sad.h"
#include "orvomake/analysis/transform_candidates.h"

namespace fw {

namespace {

// Copies a size x size square starting at (x, y) into a packed buffer with rows size bytes apart.
// The square must lie inside the plane.
void copy_block(const PlaneView& plane, uint32_t x, uint32_t y, uint32_t size, uint8_t* out) {
    const uint8_t* p = plane.at(x, y);
    for (uint32_t r = 0; r < size; ++r, p += plane.stride) std::memcpy(out + size_t{r} * size, p, size);
}

// Adds one PATTERN candidate, but only when pattern_choose_colors finds a pair. The parameter
// packs the lower colour in the low byte and the upper in the high byte; for example, 40 and 200
// give 40 + 256 × 200 = 51240. The bits are two colours plus one pattern8 value. For a scaled
// block, the error is measured again on the enlargement against the 256 area samples.
void add_pattern_candidate(const uint8_t block[64], const uint8_t sorted[64], const ErrorTarget& target,
                           const CostModel& costs, CandidateBuffer& out) {
    const PatternKernels& pk = pattern_kernels();
    uint8_t lower = 0, upper = 0;
    if (!pattern_choose_colors(sorted, lower, upper, pk)) return;
    uint8_t recon[64];
    uint32_t err = pk.two_color_map(block, lower, upper, recon);
    if (target.enlarged) err = sad_kernels().sad_enlarged(recon, target.samples);
    out.add(kBlockPattern, lower + 256u * upper, 2 * costs.color + costs.pattern8, err);
}

// RUN candidates for every tolerance step, reduced to their staircase.
void add_run_candidates(const uint8_t block[64], const ErrorTarget& target, const CostModel& costs,
                        CandidateBuffer& out) {
    // run_candidates writes straight into the free tail of the buffer and returns how many
    // candidates it wrote, so n grows by that count. The span's size keeps the writes within
    // capacity.
    out.n +=
        run_candidates(block, target, costs, std::span<Candidate>(out.c + out.n, kCandidateCapacity - out.n));
}

// Copies n candidates into the record's parallel arrays and resets the choice to the first one.
// extra_bits, the type-coding cost given by the caller, is added to every candidate's bits. n must
// not exceed the arrays' size.
void store(BlockAnalysis& rec, const Candidate* c, uint32_t n, uint32_t extra_bits) {
    rec.count = static_cast<uint8_t>(n);
    rec.current = 0;
    for (uint32_t i = 0; i < n; ++i) {
        rec.type[i] = c[i].type;
        rec.param[i] = c[i].param;
        rec.bits[i] = c[i].bits + extra_bits;
        rec.error[i] = c[i].error;
    }
}

}  // namespace

// Gathers every candidate into one buffer, then keeps the lower hull thinned to
// kMaxBlockCandidates. In a non-key frame, a block identical to its reference stops early with a
// lone free SKIP, before any other work.
void analyse_block(const BlockContext& ctx, uint32_t bx, uint32_t by, BlockAnalysis& rec) {
    const SadKernels& sad = sad_kernels();
    const CostModel& costs = ctx.costs;
    const uint32_t px = 8 * bx, py = 8 * by;
    uint8_t block[64];
    copy_block(ctx.source, px, py, 8, block);
    const ErrorTarget self{block, false};

    CandidateBuffer buf;
    uint8_t moved[64];
    if (!ctx.key_frame) {
        uint8_t same[64];
        copy_block(ctx.reference, px, py, 8, same);
        const uint32_t err = sad.sad64(block, same);
        if (err == 0) {
            buf.add(kBlockSkip, 0, 0, 0);
            store(rec, buf.c, 1, 0);
            return;
        }
        // Otherwise SKIP stays in the list as a zero-bit candidate carrying the SAD it would
        // leave.
        buf.add(kBlockSkip, 0, 0, err);
        // Offsets come from the motion search; one that would leave the plane
        // (a record never searched) falls back to no motion.
        int mx = static_cast<int>(px) + rec.motion_x, my = static_cast<int>(py) + rec.motion_y;
        if (mx < 0 || my < 0 || mx + 8 > static_cast<int>(ctx.reference.width) ||
            my + 8 > static_cast<int>(ctx.reference.height)) {
            rec.motion_x = rec.motion_y = 0;
            mx = static_cast<int>(px);
            my = static_cast<int>(py);
        }
        copy_block(ctx.reference, static_cast<uint32_t>(mx), static_cast<uint32_t>(my), 8, moved);
    }

    uint8_t sorted[64];
    sort64(block, sorted);
    // FILL uses the mean of sorted positions 31 and 32, rounded down; for example, 100 and 103
    // give 101.
    const uint8_t fill = static_cast<uint8_t>((sorted[31] + sorted[32]) >> 1);
    uint8_t flat[64];
    std::memset(flat, fill, sizeof flat);
    const uint32_t fill_err = sad.sad64(block, flat);
    buf.add(kBlockFill, fill, costs.color, fill_err);

    // When FILL reproduces the block exactly, no other candidate is built.
    if (fill_err != 0) {
        add_pattern_candidate(block, sorted, self, costs, buf);
        add_run_candidates(block, self, costs, buf);
        add_intra_candidates(block, self, costs, buf);
        // The residue, inter and motion candidates all use the block at the searched offset, which
        // exists only outside key frames.
        if (!ctx.key_frame) {
            add_residue_candidates(block, moved, costs, buf);
            add_inter_candidates(block, moved, costs, buf);
            buf.add(kBlockMotion, 0, costs.motion_vector, sad.sad64(block, moved));
        }
        // RAW costs one colour for each of the 64 samples and reproduces the block exactly.
        buf.add(kBlockRaw, 0, 64 * costs.color, 0);
    }

    uint32_t n = candidate_hull(buf.c, buf.n);
    n = candidate_thin(buf.c, n, kMaxBlockCandidates);
    store(rec, buf.c, n, costs.block_type);
}

// Follows the same flow for a 16 x 16 area coded as one enlarged 8 x 8 block. Candidates are built
// on the reduced block, but every error is measured against the 256 area samples.
void analyse_area(const BlockContext& ctx, uint32_t ax, uint32_t ay, AreaAnalysis& rec) {
    const SadKernels& sad = sad_kernels();
    const CostModel& costs = ctx.costs;
    uint8_t area[256], reduced[64];
    copy_block(ctx.source, 16 * ax, 16 * ay, 16, area);
    reduce_area(area, reduced);
    rec.count = 0;
    rec.current = 0;

    if (!ctx.key_frame) {
        uint8_t ref[256];
        copy_block(ctx.reference, 16 * ax, 16 * ay, 16, ref);
        // An area whose enlarged reduction already matches the reference keeps count 0, so it
        // offers no scaled coding.
        if (sad.sad_enlarged(reduced, ref) == 0) return;
    }

    CandidateBuffer buf;
    const ErrorTarget target{area, true};
    // FILL's colour is the median of all 256 area samples, not of the reduced block.
    const uint8_t fill = median256(area);
    uint8_t flat[64];
    std::memset(flat, fill, sizeof flat);
    const uint32_t fill_err = sad.sad_enlarged(flat, area);
    buf.add(kBlockFill, fill, costs.color, fill_err);

    if (fill_err != 0) {
        uint8_t sorted[64];
        sort64(reduced, sorted);
        add_pattern_candidate(reduced, sorted, target, costs, buf);
        add_run_candidates(reduced, target, costs, buf);
        add_intra_candidates(reduced, target, costs, buf);
        // Unlike RAW for a block, a scaled RAW keeps the error left by enlarging the reduced
        // block.
        buf.add(kBlockRaw, 0, 64 * costs.color, sad.sad_enlarged(reduced, area));
    }

    // Area candidates are reduced with candidate_staircase rather than the hull used for blocks.
    uint32_t n = candidate_staircase(buf.c, buf.n);
    n = candidate_thin(buf.c, n, kMaxAreaCandidates);
    store(rec, buf.c, n, 2 * costs.block_type + costs.sub_block_type);
}

}  // namespace fw
