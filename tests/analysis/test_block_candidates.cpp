// Candidate lists of 8 x 8 blocks and 16 x 16 areas: hand-made blocks, hull
// order, and every candidate's error recomputed by brute force from its type
// and parameter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "common/plane/bitreader.h"
#include "common/plane/bitwriter.h"
#include "common/plane/coeffs.h"
#include "common/plane/fdct.h"
#include "common/plane/idct.h"
#include "common/plane/quant.h"
#include "common/plane/quant_tables.h"
#include "common/plane/quantise.h"
#include "common/plane/residue.h"
#include "common/plane/scan_tables.h"
#include "orvomake/analysis/block_candidates.h"
#include "orvomake/analysis/motion_search.h"
#include "orvomake/analysis/pattern_kernels.h"
#include "orvomake/analysis/transform_candidates.h"
#include "tests/analysis/analysis_test_util.h"

namespace {

using fwtest::TestPlane;

// A null reference makes a key frame; otherwise the motion search result is stored in rec before
// analyse_block runs, and the brute-force checks read the moved block at that same vector.
fw::BlockAnalysis analyse(const TestPlane& src, const TestPlane* ref, uint32_t bx, uint32_t by) {
    fw::BlockContext ctx;
    ctx.source = src.view();
    ctx.key_frame = ref == nullptr;
    if (ref) ctx.reference = ref->view();
    ctx.costs = fwtest::test_costs();
    fw::BlockAnalysis rec{};
    if (ref) {
        const fw::MotionResult m = fw::motion_search_block(src.view(), ref->view(), bx, by);
        rec.motion_x = m.x;
        rec.motion_y = m.y;
    }
    fw::analyse_block(ctx, bx, by, rec);
    return rec;
}

// Same set-up for a 16 x 16 area at area coordinates (ax, ay); no motion search is made for areas.
fw::AreaAnalysis analyse_area(const TestPlane& src, const TestPlane* ref, uint32_t ax, uint32_t ay) {
    fw::BlockContext ctx;
    ctx.source = src.view();
    ctx.key_frame = ref == nullptr;
    if (ref) ctx.reference = ref->view();
    ctx.costs = fwtest::test_costs();
    fw::AreaAnalysis rec{};
    fw::analyse_area(ctx, ax, ay, rec);
    return rec;
}

// A 16 x 16 plane whose top-left block is given, the rest 0.
TestPlane with_block(const std::vector<uint8_t>& b) {
    TestPlane p(16, 16);
    // The 64 values go row by row into the 8 x 8 corner; the other 192 samples keep the 0 the
    // plane's vector was created with.
    for (int i = 0; i < 64; ++i) p.at(i % 8, i / 8) = b[i];
    return p;
}

// Copies a size x size square at (x0, y0) in row order; the caller keeps it inside the plane.
std::vector<uint8_t> block_of(const TestPlane& p, uint32_t x0, uint32_t y0, uint32_t size) {
    std::vector<uint8_t> v;
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) v.push_back(p.at(x0 + x, y0 + y));
    return v;
}

// Median grouping written straight from the rule, for the brute-force RUN
// reconstruction.
std::vector<uint8_t> brute_group(const std::vector<uint8_t>& seq, uint32_t t) {
    // Greedy grouping: a group starts at i and takes the next sample while it stays at most 16
    // long and its max minus min stays within t, then is filled with its median, the floor average
    // of the two middle values for even sizes. With t = 5, the sequence 10, 12, 30 makes the group
    // {10, 12}, filled with 11, and a new group starts at 30.
    std::vector<uint8_t> out(64);
    size_t i = 0;
    while (i < 64) {
        size_t j = i + 1;
        while (j < 64 && j - i < 16) {
            // The range includes seq[j], the sample being tried.
            const auto [lo, hi] = std::minmax_element(seq.begin() + i, seq.begin() + j + 1);
            if (static_cast<uint32_t>(*hi - *lo) > t) break;
            ++j;
        }
        std::vector<uint8_t> g(seq.begin() + i, seq.begin() + j);
        std::sort(g.begin(), g.end());
        const size_t n = g.size();
        const uint8_t m = n % 2 ? g[n / 2] : static_cast<uint8_t>((g[n / 2 - 1] + g[n / 2]) / 2);
        std::fill(out.begin() + i, out.begin() + j, m);
        i = j;
    }
    return out;
}

// Reconstructs an 8 x 8 candidate that needs no transform; false for the
// transform-coded types.
bool brute_reconstruct(uint8_t type, uint16_t param, const std::vector<uint8_t>& block, const TestPlane* ref,
                       uint32_t px, uint32_t py, int mx, int my, std::vector<uint8_t>& out) {
    out.assign(64, 0);
    switch (type) {
        case fw::kBlockSkip:
            // SKIP copies the reference at the block's own place; MOTION copies it moved by (mx,
            // my).
            out = block_of(*ref, px, py, 8);
            return true;
        case fw::kBlockMotion:
            out = block_of(*ref, px + mx, py + my, 8);
            return true;
        case fw::kBlockFill:
            std::fill(out.begin(), out.end(), static_cast<uint8_t>(param));
            return true;
        case fw::kBlockRaw:
            out = block;
            return true;
        case fw::kBlockPattern: {
            // The low byte is the first colour, the high byte the second; the strict < sends a
            // sample equally far from both to the second colour.
            const int c0 = param & 255, c1 = param >> 8;
            for (int i = 0; i < 64; ++i)
                out[i] = static_cast<uint8_t>(std::abs(block[i] - c0) < std::abs(block[i] - c1) ? c0 : c1);
            return true;
        }
        case fw::kBlockRun: {
            // The high byte picks a scan order from kRunPatterns and the low byte is the grouping
            // threshold; samples are grouped in scan order and the medians written back to their
            // positions.
            const uint32_t p = param >> 8;
            std::vector<uint8_t> seq(64);
            for (int k = 0; k < 64; ++k) seq[k] = block[fw::kRunPatterns[p][k]];
            const auto g = brute_group(seq, param & 255);
            for (int k = 0; k < 64; ++k) out[fw::kRunPatterns[p][k]] = g[k];
            return true;
        }
        default:
            return false;
    }
}

// Codes an INTRA, INTER or RESIDUE candidate through the bitstream writers,
// reads it back with the decoders and rebuilds the block as a decoder does.
// Returns the bits of the block's own data (coefficient data with the
// quantiser field, or the residue data), or -1 for other types.
int64_t brute_transform(uint8_t type, uint16_t param, const std::vector<uint8_t>& block,
                        const std::vector<uint8_t>& moved, std::vector<uint8_t>& out, int& dc) {
    const fw::QuantTables& qt = fw::quant_tables();
    fw::BitWriter bw;
    out.assign(64, 0);
    // RESIDUE codes the differences to the moved block, passing param to both coder and decoder,
    // and adds the decoded differences back, cast to 8 bits.
    if (type == fw::kBlockResidue) {
        int16_t diff[64], res[64];
        for (int i = 0; i < 64; ++i) diff[i] = static_cast<int16_t>(block[i] - moved[i]);
        EXPECT_TRUE(fw::encode_residue(bw, diff, param));
        const auto bytes = bw.bytes();
        fw::BitReader br(bytes);
        EXPECT_TRUE(fw::decode_residue(br, param, res));
        for (int i = 0; i < 64; ++i) out[i] = static_cast<uint8_t>(moved[i] + res[i]);
        return static_cast<int64_t>(bw.bit_count());
    }
    if (type != fw::kBlockIntra && type != fw::kBlockInter) return -1;
    const bool intra = type == fw::kBlockIntra;
    int16_t in[64], c[64], back[64] = {};
    int32_t F[64], D[64], pix[64];
    // INTRA transforms the block itself, INTER its difference to the moved block; param indexes
    // the quantiser tables throughout.
    for (int i = 0; i < 64; ++i) in[i] = static_cast<int16_t>(intra ? block[i] : block[i] - moved[i]);
    fw::fdct(in, F);
    fw::quantise(F, intra ? qt.intra_recip[param] : qt.inter_recip[param], c);
    EXPECT_TRUE(fw::encode_coefficients(bw, c, param));
    const auto bytes = bw.bytes();
    fw::BitReader br(bytes);
    int q = -1;
    EXPECT_TRUE(fw::decode_coefficients(br, back, q));
    // The quantiser field read back must equal the one written.
    EXPECT_EQ(q, param);
    // The rebuild uses the quantised DC rather than the read-back one; the callers charge the DC
    // separately through intra_dc or inter_dc, and dc hands it out for the INTER range check.
    back[0] = c[0];
    dc = c[0];
    fw::dequantise(back, intra ? qt.intra[param] : qt.inter[param], D);
    fw::idct_reference(D, pix);
    for (int i = 0; i < 64; ++i) out[i] = static_cast<uint8_t>(intra ? pix[i] : moved[i] + pix[i]);
    // Only the written stream's bits; block type, DC and vector costs are added by the callers.
    return static_cast<int64_t>(bw.bit_count());
}

uint32_t sad(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    uint32_t s = 0;
    for (size_t i = 0; i < a.size(); ++i) s += static_cast<uint32_t>(std::abs(a[i] - b[i]));
    return s;
}

uint32_t sad_enlarged(const std::vector<uint8_t>& small, const std::vector<uint8_t>& area) {
    uint32_t s = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            s += static_cast<uint32_t>(std::abs(small[(y / 2) * 8 + x / 2] - area[y * 16 + x]));
    return s;
}

// Candidates run from fewest bits to most with strictly falling error; with convex set, the error
// saved per bit must not grow. For (0, 100), (10, 40), (30, 20) the slopes are 6 then 1, which
// passes.
void expect_hull_order(const fw::BlockAnalysis& r, uint32_t limit, bool convex) {
    ASSERT_GE(r.count, 1);
    ASSERT_LE(r.count, limit);
    for (uint32_t i = 1; i < r.count; ++i) {
        EXPECT_LT(r.bits[i - 1], r.bits[i]) << i;
        EXPECT_GT(r.error[i - 1], r.error[i]) << i;
        if (convex && i + 1 < r.count) {
            // Slopes never get steeper along a lower convex hull.
            const double s1 = double(r.error[i - 1] - r.error[i]) / double(r.bits[i] - r.bits[i - 1]);
            const double s2 = double(r.error[i] - r.error[i + 1]) / double(r.bits[i + 1] - r.bits[i]);
            EXPECT_GE(s1, s2) << i;
        }
    }
}

TEST(BlockCandidates, HandMadeBlocks) {
    const fw::CostModel costs = fwtest::test_costs();
    std::vector<uint8_t> flat(64, 90), two(64), lone(64, 40), noisy(64);
    // two holds 220 where i is a multiple of 3 and 30 elsewhere.
    for (int i = 0; i < 64; ++i) {
        two[i] = static_cast<uint8_t>((i * 7) % 3 ? 30 : 220);
        noisy[i] = static_cast<uint8_t>((i * 97 + 13) % 251);
    }
    lone[37] = 200;  // one sample of the minority value

    {  // Identical to the reference: SKIP alone, nothing added.
        const TestPlane p = with_block(noisy);
        const auto r = analyse(p, &p, 0, 0);
        ASSERT_EQ(r.count, 1);
        EXPECT_EQ(r.type[0], fw::kBlockSkip);
        // A lone SKIP costs 0 bits, not even the block type.
        EXPECT_EQ(r.bits[0], 0u);
        EXPECT_EQ(r.error[0], 0u);
    }
    {  // Flat block of a key frame: FILL alone.
        const auto r = analyse(with_block(flat), nullptr, 0, 0);
        ASSERT_EQ(r.count, 1);
        EXPECT_EQ(r.type[0], fw::kBlockFill);
        EXPECT_EQ(r.param[0], 90);
        EXPECT_EQ(r.bits[0], costs.color + costs.block_type);
        EXPECT_EQ(r.error[0], 0u);
    }
    {  // Flat block against a different reference: SKIP, then FILL with error 0.
        const TestPlane ref = with_block(noisy);
        const auto r = analyse(with_block(flat), &ref, 0, 0);
        ASSERT_EQ(r.count, 2);
        EXPECT_EQ(r.type[0], fw::kBlockSkip);
        EXPECT_EQ(r.type[1], fw::kBlockFill);
        EXPECT_EQ(r.error[1], 0u);
    }
    // Two values: the block ends its list with error 0.
    for (const auto* b : {&two, &lone}) {
        // The last candidate, the one with the most bits, reproduces the block exactly.
        const auto r = analyse(with_block(*b), nullptr, 0, 0);
        EXPECT_EQ(r.error[r.count - 1], 0u);
    }
}

// A block of exactly two values, whatever their counts: the split search picks
// the two values themselves, so PATTERN reaches error 0.
TEST(PatternColors, TwoValuesReachErrorZero) {
    const uint8_t pairs[][2] = {{30, 220}, {0, 255}, {100, 101}, {7, 9}};
    for (const auto& pr : pairs)
        for (int minority = 1; minority < 64; ++minority) {
            uint8_t block[64], sorted[64], out[64];
            // 37 is odd, so (i * 37) % 64 visits 0..63 once each and exactly minority samples get
            // pr[0], scattered over the block.
            for (int i = 0; i < 64; ++i) block[i] = (i * 37) % 64 < minority ? pr[0] : pr[1];
            std::copy(block, block + 64, sorted);
            std::sort(sorted, sorted + 64);
            uint8_t lo = 0, hi = 0;
            // The colour search takes the samples already sorted.
            ASSERT_TRUE(fw::pattern_choose_colors(sorted, lo, hi));
            EXPECT_EQ(lo, pr[0]) << minority;
            EXPECT_EQ(hi, pr[1]) << minority;
            EXPECT_EQ(fw::pattern_kernels().two_color_map(block, lo, hi, out), 0u) << minority;
        }
    uint8_t flat[64];
    std::fill(flat, flat + 64, 4);
    uint8_t lo, hi;
    // One value leaves no split, so the search reports failure.
    EXPECT_FALSE(fw::pattern_choose_colors(flat, lo, hi));
}

// The split search against an exhaustive one over the same rules on random
// blocks with few values.
TEST(PatternColors, BestSplitMatchesExhaustiveSearch) {
    std::mt19937 rng(9);
    for (int round = 0; round < 2000; ++round) {
        uint8_t sorted[64];
        // Spreads of 1 to 40 values from 100 up; spread 1 gives a flat block, which has no split
        // and is skipped.
        const int spread = 1 + round % 40;
        for (auto& v : sorted) v = static_cast<uint8_t>(100 + rng() % spread);
        std::sort(sorted, sorted + 64);
        if (sorted[0] == sorted[63]) continue;
        auto median = [&](int from, int to) {
            const int n = to - from, mid = from + n / 2;
            return n % 2 ? sorted[mid] : static_cast<uint8_t>((sorted[mid - 1] + sorted[mid]) / 2);
        };
        // A split whose pair repeats the previous split's pair is not
        // evaluated; the first smallest cost wins.
        uint32_t best = ~0u;
        int best_lo = -1, best_hi = -1, prev_lo = -1, prev_hi = -1;
        for (int i = 1; i < 64; ++i) {
            // Splits fall only between different values, so equal samples stay on one side.
            if (sorted[i] == sorted[i - 1]) continue;
            const int lo = median(0, i), hi = median(i, 64);
            if (lo == prev_lo && hi == prev_hi) continue;
            prev_lo = lo;
            prev_hi = hi;
            uint32_t cost = 0;
            for (int k = 0; k < 64; ++k)
                cost += static_cast<uint32_t>(std::abs((k < i ? lo : hi) - sorted[k]));
            // Strict < keeps the earliest split among equal costs.
            if (cost < best) {
                best = cost;
                best_lo = lo;
                best_hi = hi;
            }
        }
        uint8_t lo = 0, hi = 0;
        ASSERT_TRUE(fw::pattern_choose_colors(sorted, lo, hi));
        EXPECT_EQ(lo, best_lo) << "round " << round;
        EXPECT_EQ(hi, best_hi) << "round " << round;
    }
}

// Every block of textured planes, key and inter: hull order, no inter types in
// key frames, and each candidate's error equal to a brute-force reconstruction.
TEST(BlockCandidates, ErrorsMatchBruteForce) {
    const fw::CostModel costs = fwtest::test_costs();
    // Counts, by type value, the transform-coded candidates that were checked.
    uint32_t transform_seen[10] = {};
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        // Textured pictures, then pure noise, then extreme values only.
        const TestPlane ref = seed <= 4   ? fwtest::textured_plane(48, 40, seed)
                              : seed == 5 ? fwtest::drawn_plane(48, 40, seed, {0, 40, 90, 160, 255, 7, 8, 9})
                                          : fwtest::drawn_plane(48, 40, seed, {0, 1, 254, 255});
        // The source is the reference moved by (2, -1), clamped at the edges, with about one
        // sample in 50 replaced by a random value.
        const TestPlane src = fwtest::moved_plane(ref, 2, -1, seed);
        // Each source is analysed once as a key frame and once against ref.
        for (const TestPlane* r : {static_cast<const TestPlane*>(nullptr), &ref}) {
            // 48 x 40 samples hold 6 x 5 blocks of 8 x 8.
            for (uint32_t by = 0; by < 5; ++by)
                for (uint32_t bx = 0; bx < 6; ++bx) {
                    SCOPED_TRACE(testing::Message() << "seed " << seed << (r ? " inter" : " key") << " block "
                                                    << bx << "," << by);
                    const auto rec = analyse(src, r, bx, by);
                    expect_hull_order(rec, 32, true);
                    const auto block = block_of(src, 8 * bx, 8 * by, 8);
                    std::vector<uint8_t> moved(64);
                    for (uint32_t i = 0; i < rec.count; ++i) {
                        const uint8_t t = rec.type[i];
                        if (!r) {
                            EXPECT_TRUE(t != fw::kBlockSkip && t != fw::kBlockMotion &&
                                        t != fw::kBlockResidue && t != fw::kBlockInter)
                                << int(t);
                        }
                        std::vector<uint8_t> recon;
                        // The moved block sits at the block's position plus the analysis's motion
                        // vector.
                        if (r) moved = block_of(*r, 8 * bx + rec.motion_x, 8 * by + rec.motion_y, 8);
                        int dc = 0;
                        const int64_t own = brute_transform(t, rec.param[i], block, moved, recon, dc);
                        if (own >= 0) {
                            ++transform_seen[t];
                            EXPECT_EQ(rec.error[i], sad(recon, block))
                                << "type " << int(t) << " q/m " << rec.param[i];
                            // Stream bits count 256 each in the cost model's units; the block type
                            // is always added, INTRA adds its DC cost, INTER the DC and vector
                            // costs, RESIDUE the vector cost and 7 * 256 more.
                            uint32_t expect = costs.block_type + 256 * static_cast<uint32_t>(own);
                            if (t == fw::kBlockIntra) expect += costs.intra_dc;
                            if (t == fw::kBlockInter) expect += costs.inter_dc + costs.motion_vector;
                            if (t == fw::kBlockResidue) expect += costs.motion_vector + 7 * 256;
                            EXPECT_EQ(rec.bits[i], expect) << "type " << int(t) << " q/m " << rec.param[i];
                            if (t == fw::kBlockInter) {
                                // The INTER DC must fit a 10-bit magnitude, as
                                // DcBeyondTenBitsIsLeftOut requires.
                                EXPECT_LE(std::abs(dc), 1023);
                            }
                            continue;
                        }
                        if (!brute_reconstruct(t, rec.param[i], block, r, 8 * bx, 8 * by, rec.motion_x,
                                               rec.motion_y, recon))
                            continue;
                        EXPECT_EQ(rec.error[i], sad(recon, block)) << "type " << int(t);
                        // A lone SKIP carries 0 bits, so only a SKIP followed by other candidates
                        // is checked against the block type's cost.
                        if (rec.count == 1 && t == fw::kBlockSkip) continue;
                        uint32_t expect_bits = 0;
                        if (t == fw::kBlockRaw) expect_bits = 64 * costs.color + costs.block_type;
                        if (t == fw::kBlockMotion) expect_bits = costs.motion_vector + costs.block_type;
                        if (t == fw::kBlockSkip) expect_bits = costs.block_type;
                        // FILL, PATTERN and RUN leave expect_bits at 0 and get no bit check.
                        if (expect_bits) {
                            EXPECT_EQ(rec.bits[i], expect_bits) << "type " << int(t);
                        }
                    }
                }
        }
    }
    // The planes are built so that every transform-coded type makes the hull
    // somewhere.
    EXPECT_GT(transform_seen[fw::kBlockIntra], 0u);
    EXPECT_GT(transform_seen[fw::kBlockInter], 0u);
    EXPECT_GT(transform_seen[fw::kBlockResidue], 0u);
}

TEST(AreaCandidates, HandMadeAreas) {
    const fw::CostModel costs = fwtest::test_costs();
    // Areas pay for two block types and one sub-block type on top of their own data.
    const uint32_t extra = 2 * costs.block_type + costs.sub_block_type;
    TestPlane flat(32, 32);
    std::fill(flat.data.begin(), flat.data.end(), 60);
    {  // Flat key area: FILL alone.
        // Area (1, 1) covers samples 16..31 of the 32 x 32 plane in both directions.
        const auto r = analyse_area(flat, nullptr, 1, 1);
        ASSERT_EQ(r.count, 1);
        EXPECT_EQ(r.type[0], fw::kBlockFill);
        EXPECT_EQ(r.param[0], 60);
        EXPECT_EQ(r.bits[0], costs.color + extra);
        EXPECT_EQ(r.error[0], 0u);
    }
    {  // Non-key area equal to its reference: no scaled candidates.
        const auto r = analyse_area(flat, &flat, 0, 0);
        EXPECT_EQ(r.count, 0);
    }
    {  // 2 x 2 squares of one value each enlarge exactly: RAW has error 0.
        TestPlane p(16, 16);
        // Values (x / 2) * 31 + (y / 2) * 5 are constant on each 2 x 2 square and at most 7 * 31 +
        // 7 * 5 = 252.
        for (uint32_t y = 0; y < 16; ++y)
            for (uint32_t x = 0; x < 16; ++x) p.at(x, y) = static_cast<uint8_t>((x / 2) * 31 + (y / 2) * 5);
        const auto r = analyse_area(p, nullptr, 0, 0);
        EXPECT_EQ(r.error[r.count - 1], 0u);
        // One changed sample of a 2 x 2 square leaves its reduction alone, so
        // the enlargement still equals the unchanged reference.
        TestPlane changed = p;
        // Sample (3, 3) lies in the square of value 36; 36 ^ 0x40 = 100 sorts to 36, 36, 36, 100,
        // and the middle pair still averages 36.
        changed.at(3, 3) ^= 0x40;
        EXPECT_EQ(analyse_area(changed, &p, 0, 0).count, 0);
        // The other way round the reference holds 100 where the enlargement gives 36, so
        // candidates remain.
        EXPECT_GT(analyse_area(p, &changed, 0, 0).count, 0);
    }
}

TEST(AreaCandidates, ErrorsMatchBruteForce) {
    const fw::CostModel costs = fwtest::test_costs();
    const uint32_t extra = 2 * costs.block_type + costs.sub_block_type;
    uint32_t intra_seen = 0;
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        const TestPlane src = fwtest::textured_plane(64, 48, seed);
        for (uint32_t ay = 0; ay < 3; ++ay)
            for (uint32_t ax = 0; ax < 4; ++ax) {
                SCOPED_TRACE(testing::Message() << "seed " << seed << " area " << ax << "," << ay);
                const auto rec = analyse_area(src, nullptr, ax, ay);
                // Up to 31 candidates in hull order, without the convexity check.
                expect_hull_order(rec, 31, false);
                const auto area = block_of(src, 16 * ax, 16 * ay, 16);
                std::vector<uint8_t> reduced(64);
                // Each reduced sample is the floor average of the two middle values of its sorted
                // 2 x 2 square.
                for (int i = 0; i < 64; ++i) {
                    const int x = 2 * (i % 8), y = 2 * (i / 8);
                    int q[4] = {area[y * 16 + x], area[y * 16 + x + 1], area[(y + 1) * 16 + x],
                                area[(y + 1) * 16 + x + 1]};
                    std::sort(q, q + 4);
                    reduced[i] = static_cast<uint8_t>((q[1] + q[2]) / 2);
                }
                for (uint32_t i = 0; i < rec.count; ++i) {
                    std::vector<uint8_t> recon;
                    int dc = 0;
                    const int64_t own =
                        brute_transform(rec.type[i], rec.param[i], reduced, reduced, recon, dc);
                    if (own >= 0) {
                        ++intra_seen;
                        EXPECT_EQ(rec.error[i], sad_enlarged(recon, area)) << "INTRA q " << rec.param[i];
                        // INTRA area bits: stream bits times 256, the DC cost and the area
                        // overhead.
                        EXPECT_EQ(rec.bits[i], 256 * static_cast<uint32_t>(own) + costs.intra_dc + extra);
                        continue;
                    }
                    // The FILL value is the floor average of the two middle values of all 256 area
                    // samples, not of the reduced block.
                    if (rec.type[i] == fw::kBlockFill) {
                        std::vector<uint8_t> s = area;
                        std::sort(s.begin(), s.end());
                        EXPECT_EQ(rec.param[i], (s[127] + s[128]) / 2);
                    }
                    // Other types are rebuilt from the reduced block with no reference and
                    // compared after enlargement.
                    if (!brute_reconstruct(rec.type[i], rec.param[i], reduced, nullptr, 0, 0, 0, 0, recon))
                        continue;
                    EXPECT_EQ(rec.error[i], sad_enlarged(recon, area)) << "type " << int(rec.type[i]);
                }
            }
    }
    EXPECT_GT(intra_seen, 0u);
}

}  // namespace

namespace {

// INTER candidates whose DC a chunk could not start with (more than a 10-bit
// magnitude) are left out; coarser quantisers still give candidates.
TEST(InterCandidates, DcBeyondTenBitsIsLeftOut) {
    const fw::CostModel costs = fwtest::test_costs();
    uint8_t block[64], moved[64];
    for (int i = 0; i < 64; ++i) {
        // Samples 246 to 250 against an all-zero moved block give a large, nearly uniform
        // difference, so only coarser quantisers keep the DC in range.
        block[i] = static_cast<uint8_t>(250 - (i % 5));
        moved[i] = 0;
    }
    fw::CandidateBuffer out;
    fw::add_inter_candidates(block, moved, costs, out);
    ASSERT_GT(out.n, 0u);
    for (uint32_t i = 0; i < out.n; ++i)
        EXPECT_GE(out.c[i].param, 3) << "q " << out.c[i].param;  // q < 3: DC > 1023

    // A difference of 40 everywhere keeps the DC small, so the finest quantiser, 0, comes first in
    // the buffer.
    for (int i = 0; i < 64; ++i) moved[i] = static_cast<uint8_t>(block[i] - 40);
    fw::CandidateBuffer small;
    fw::add_inter_candidates(block, moved, costs, small);
    ASSERT_GT(small.n, 0u);
    EXPECT_EQ(small.c[0].param, 0);
}

}  // namespace
