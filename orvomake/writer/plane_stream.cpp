// Plane bitstream layout: trees, chunks on the decoder's schedule, own bits.
#include "orvomake/writer/plane_stream.h"

#include <algorithm>
#include <cstdint>

#include "common/plane/trees.h"
#include "orvomake/core/plane_rate_model.h"
#include "orvomake/writer/chunk_symbols.h"
#include "orvomake/writer/tree_choice.h"

namespace fw {

namespace {

// Kinds report only once they hold more than this many values.
constexpr uint32_t kStatThreshold = 10;

// There is one encoder per histogram, and color_ctx is indexed by the previous color's high
// nibble.
struct Encoders {
    TreeEncoder block_types, sub_types, color_ctx[16], colors, patterns, x_offsets, y_offsets, runs;
};

// The order of the calls fixes the order of the descriptors in the stream. Block types come first,
// then sub-types, the 16 color contexts, low color nibbles, patterns, x offsets, y offsets and
// runs.
void choose_and_write_trees(const PlaneHistograms& h, BitWriter& out, BitWriter& scratch, Encoders& enc) {
    auto one = [&](const uint32_t(&hist)[16], TreeEncoder& e) {
        const TreePlan plan = choose_tree(hist, scratch);
        write_tree(out, plan);
        build_tree_encoder(plan.tree, e);
    };
    one(h.block_types, enc.block_types);
    one(h.sub_types, enc.sub_types);
    for (int c = 0; c < 16; ++c) one(h.color_ctx[c], enc.color_ctx[c]);
    one(h.colors, enc.colors);
    one(h.patterns, enc.patterns);
    one(h.x_offsets, enc.x_offsets);
    one(h.y_offsets, enc.y_offsets);
    one(h.runs, enc.runs);
}

// The chunks of all bundles, handed out as a decoder asks for them.
class ChunkScheduler {
public:
    ChunkScheduler(const PlaneBundleStore& bundles, int width, const Encoders& enc)
        : bundles_(bundles), enc_(enc) {
        // Each bundle's count field width depends on the bundle and the plane width.
        for (int b = 0; b < kBundleCount; ++b) width_[b] = bundle_count_width(static_cast<Bundle>(b), width);
    }

    // Writes the chunks due at the start of block row `by`.
    bool write_due(uint32_t by, BitWriter& out) {
        for (int i = 0; i < kBundleCount; ++i) {
            const Bundle b = static_cast<Bundle>(i);
            const BundleStore& s = bundles_[b];
            // A bundle gets its next chunk once the decoder has consumed everything sent so far.
            // Example: a first chunk of 600 values is sent before row 0. If each row uses 100
            // values, row_ends[5] is 600, so the next chunk goes before row 6.
            const uint32_t consumed = by == 0 ? 0 : s.row_ends[by - 1];
            if (finished_[b] || consumed < sent_[b]) continue;
            // After the last chunk has been consumed, a zero count tells the decoder the bundle
            // has ended. finished_ then stops any further writes.
            if (next_[b] == s.chunk_ends.size()) {
                write_count(out, 0, width_[b]);  // no more chunks: not counted as chunk bits
                finished_[b] = true;
                continue;
            }
            const uint64_t start = out.bit_count();
            if (!write_chunk(b, next_[b], out)) return false;
            // Only chunk writes are added, so bits_ covers counts and values but not the
            // terminating zero.
            bits_[b] += out.bit_count() - start;
            sent_[b] = s.chunk_ends[next_[b]];
            ++next_[b];
        }
        return true;
    }

    uint64_t bits(Bundle b) const { return bits_[b]; }

private:
    bool write_chunk(Bundle b, size_t c, BitWriter& out) {
        const BundleStore& s = bundles_[b];
        write_count(out, s.chunk_ends[c] - s.chunk_begin(c), width_[b]);
        switch (b) {
            case kBundleBlockTypes:
                write_type_values(out, enc_.block_types, s.chunk_bytes(c));
                break;
            case kBundleSubTypes:
                write_type_values(out, enc_.sub_types, s.chunk_bytes(c));
                break;
            case kBundleColors:
                // high_ carries the color context across chunks in send order, starting at 0 like
                // count_color_symbols. This keeps the encoders consistent with the histograms the
                // trees were built from.
                write_color_values(out, enc_.color_ctx, enc_.colors, s.chunk_bytes(c), high_);
                break;
            case kBundlePatterns:
                write_pattern_values(out, enc_.patterns, s.chunk_bytes(c));
                break;
            case kBundleXOffsets:
                write_offset_values(out, enc_.x_offsets, s.chunk_offsets(c));
                break;
            case kBundleYOffsets:
                write_offset_values(out, enc_.y_offsets, s.chunk_offsets(c));
                break;
            case kBundleIntraDc:
                // The DC writers are the only ones that can fail, which makes write_due and the
                // whole stream uncodable.
                return write_dc_values(out, true, s.chunk_dc(c));
            case kBundleInterDc:
                return write_dc_values(out, false, s.chunk_dc(c));
            case kBundleRuns:
                write_run_values(out, enc_.runs, s.chunk_bytes(c));
                break;
            // A bundle with no case here gets only its count.
            default:
                break;
        }
        return true;
    }

    const PlaneBundleStore& bundles_;
    const Encoders& enc_;
    int width_[kBundleCount] = {};
    uint32_t sent_[kBundleCount] = {};  // values handed to the decoder so far
    size_t next_[kBundleCount] = {};    // next chunk to send
    bool finished_[kBundleCount] = {};
    uint64_t bits_[kBundleCount] = {};
    uint32_t high_ = 0;  // high nibble of the previous color sent
};

// A kind with 10 or fewer values stays not present. Otherwise `values` is recorded as one more
// than the count, and the bits are clamped to 32 bits.
void report(PlaneWriteStat& stat, uint64_t bits, uint32_t n) {
    if (n <= kStatThreshold) return;
    stat.present = true;
    stat.bits = static_cast<uint32_t>(std::min<uint64_t>(bits, UINT32_MAX));
    stat.values = n + 1;
}

void fill_stats(const ChunkScheduler& sched, const PlaneBundleStore& bundles,
                PlaneWriteStat (&stats)[kStatKinds]) {
    for (PlaneWriteStat& s : stats) s = PlaneWriteStat{};
    report(stats[kRateBlockType], sched.bits(kBundleBlockTypes), bundles[kBundleBlockTypes].size);
    report(stats[kRateSubBlockType], sched.bits(kBundleSubTypes), bundles[kBundleSubTypes].size);
    report(stats[kRateColor], sched.bits(kBundleColors), bundles[kBundleColors].size);
    // Patterns are costed per group of eight values.
    report(stats[kRatePattern], sched.bits(kBundlePatterns), bundles[kBundlePatterns].size / 8);
    // Motion reports the bits of both offset bundles against the x offset count.
    report(stats[kRateMotion], sched.bits(kBundleXOffsets) + sched.bits(kBundleYOffsets),
           bundles[kBundleXOffsets].size);
    report(stats[kRateIntraDc], sched.bits(kBundleIntraDc), bundles[kBundleIntraDc].size);
    report(stats[kRateInterDc], sched.bits(kBundleInterDc), bundles[kBundleInterDc].size);
    report(stats[kRateRun], sched.bits(kBundleRuns), bundles[kBundleRuns].size);
}

}  // namespace

// The stats array is indexed by RateKind, so both must have the same number of kinds.
static_assert(kStatKinds == kRateKinds, "one statistic per rate model kind");

StreamStatus write_plane_stream(const PlaneStreamInput& in, BitWriter& out, BitWriter& scratch,
                                PlaneWriteStat (&stats)[kStatKinds]) {
    // The tree descriptors go first into the cleared stream, ahead of any row.
    out.clear();
    PlaneHistograms hist;
    count_plane_symbols(in.bundles, hist);
    Encoders enc;
    choose_and_write_trees(hist, out, scratch, enc);

    const uint64_t max_bits = static_cast<uint64_t>(in.max_bytes) * 8;
    ChunkScheduler sched(in.bundles, in.width, enc);
    // Each row gets the chunks due at its start, then its own block bits. The length check after
    // each row stops a stream that is already too long.
    for (uint32_t by = 0; by < in.row_bits.size(); ++by) {
        if (!sched.write_due(by, out)) return StreamStatus::kUncodable;
        out.append(in.row_bits[by]);
        if (out.bit_count() > max_bits) return StreamStatus::kTooLong;
    }
    out.align();
    // Padding can push the length over the limit, so it is checked again after align.
    if (out.bit_count() > max_bits) return StreamStatus::kTooLong;
    // Statistics are filled only on success; earlier returns leave `stats` as it was.
    fill_stats(sched, in.bundles, stats);
    return StreamStatus::kOk;
}

}  // namespace fw
