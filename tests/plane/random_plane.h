// Random planes for round trips, the benchmark and fuzz seeds: every block
// position gets a random block type with random contents.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "tests/plane/plane_builder.h"

namespace fwtest {

// Which block kinds a random plane may use.
struct BlockMix {
    // When false, random_blocks leaves SKIP, MOTION, INTER and RESIDUE out of the pool whatever
    // their weights say.
    bool reference = true;  // SKIP, MOTION, RESIDUE and INTER (need a reference plane)
    // When false, the SCALED type is left out of the pool whatever its weight.
    bool scaled = true;
    // Indexed by block type number 0..9; each unit adds one copy of that type to the draw pool, so
    // a weight of 3 is drawn three times as often as a weight of 1.
    int weight[10] = {2, 2, 2, 3, 2, 2, 2, 2, 2, 1};  // per block type; 0 = never
};

// Builds runs whose lengths add up exactly to 63 or 64, each 1..16 long; colours stay within
// base..base+4, wrapping modulo 256.
inline std::vector<RunPiece> random_runs(std::mt19937& rng, bool end_at_63) {
    std::vector<RunPiece> runs;
    int n = 0;
    const int goal = end_at_63 ? 63 : 64;
    while (n < goal) {
        // The upper bound shrinks near the goal, so the last run lands on it exactly: n=60, goal
        // 64 gives len in 1..4.
        int len = 1 + static_cast<int>(rng() % static_cast<unsigned>(std::min(16, goal - n)));
        // Runs that reach 63 end the block, so a block of 64 must step over it.
        if (goal == 64 && n + len == 63) len = len < 16 ? len + 1 : len - 1;
        RunPiece r{len, rng() % 2 == 0, {}};
        const uint8_t base = static_cast<uint8_t>(rng());
        // A fill run stores one colour, other runs store one colour per pixel.
        for (int i = 0; i < (r.fill ? 1 : len); ++i)
            r.colors.push_back(static_cast<uint8_t>(base + rng() % 5));
        runs.push_back(r);
        n += len;
    }
    return runs;
}

// Sparse coefficients with a DC that any chunk may start with.
inline void random_coefficients(std::mt19937& rng, bool intra, int16_t (&coef)[64]) {
    std::fill(coef, coef + 64, int16_t{0});
    // Intra DC is drawn from 0..2047, any other DC from -1023..1023.
    coef[0] = static_cast<int16_t>(intra ? rng() % 2048 : static_cast<int>(rng() % 2047) - 1023);
    // Up to 11 AC values in -300..300 at positions 1..63; a repeated position overwrites, so fewer
    // may end up set.
    const int n = static_cast<int>(rng() % 12);
    for (int i = 0; i < n; ++i)
        coef[1 + rng() % 63] = static_cast<int16_t>(static_cast<int>(rng() % 601) - 300);
}

// Writes one block's random contents through the builder's content_* call into dst with the given
// pitch; any type not listed falls through to 64 raw samples.
inline void random_content(PlaneBuilder& b, std::mt19937& rng, uint8_t type, uint8_t* dst, int pitch) {
    switch (type) {
        case fw::kBlockRun: {
            // Only when the runs end at 63 is a random 0..255 passed as the last argument;
            // otherwise -1 is passed.
            const bool at63 = rng() % 2 == 0;
            b.content_run(static_cast<int>(rng() % 16), random_runs(rng, at63),
                          at63 ? static_cast<int>(rng() % 256) : -1, dst, pitch);
            break;
        }
        case fw::kBlockIntra: {
            int16_t coef[64];
            random_coefficients(rng, true, coef);
            b.content_intra(coef, static_cast<int>(rng() % 16), dst, pitch);
            break;
        }
        case fw::kBlockFill:
            b.content_fill(static_cast<uint8_t>(rng()), dst, pitch);
            break;
        case fw::kBlockPattern: {
            uint8_t rows[8];
            for (uint8_t& r : rows) r = static_cast<uint8_t>(rng());
            b.content_pattern(static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), rows, dst, pitch);
            break;
        }
        default: {
            uint8_t s[64];
            const uint8_t base = static_cast<uint8_t>(rng());
            // Samples stay within base..base+23, wrapping modulo 256.
            for (uint8_t& v : s) v = static_cast<uint8_t>(base + rng() % 24);
            b.content_raw(s, dst, pitch);
            break;
        }
    }
}

// Fills every position of the builder's plane (w x h) with random blocks.
inline void random_blocks(PlaneBuilder& b, int w, int h, std::mt19937& rng, const BlockMix& mix) {
    // Truncating division, so any pixels beyond the last whole 8x8 block are not visited.
    const int bw = w / 8, bh = h / 8;
    std::vector<int> pool;
    // Builds the draw pool: type t appears weight[t] times, and filtered types not at all.
    for (int t = 0; t < 10; ++t) {
        if (t == fw::kBlockScaled && !mix.scaled) continue;
        if ((t == fw::kBlockSkip || t == fw::kBlockMotion || t == fw::kBlockInter ||
             t == fw::kBlockResidue) &&
            !mix.reference)
            continue;
        for (int i = 0; i < mix.weight[t]; ++i) pool.push_back(t);
    }
    // The loop reads its position back from the builder, so each branch issues exactly one builder
    // call for the current block.
    while (b.by() < bh) {
        const int bx = b.bx(), by = b.by();
        int t = pool[rng() % pool.size()];
        // SCALED needs an even row, a block to the right and a row below; otherwise FILL is used.
        // With bw=4, bx=3 gives 3+1>=4, so FILL.
        if (t == fw::kBlockScaled && ((by & 1) || bx + 1 >= bw || by + 1 >= bh)) t = fw::kBlockFill;
        switch (t) {
            case fw::kBlockSkip:
                b.skip();
                break;
            case fw::kBlockMotion: {
                // The offset in -15..15 is clamped so 8*bx+x stays in 0..w-8; at bx=0 only 0..15
                // remains, further capped by w-8.
                const int x = std::clamp(static_cast<int>(rng() % 31) - 15, -8 * bx, w - 8 - 8 * bx);
                const int y = std::clamp(static_cast<int>(rng() % 31) - 15, -8 * by, h - 8 - 8 * by);
                b.motion(x, y);
                break;
            }
            case fw::kBlockInter:
            case fw::kBlockResidue: {
                const int x = std::clamp(static_cast<int>(rng() % 31) - 15, -8 * bx, w - 8 - 8 * bx);
                const int y = std::clamp(static_cast<int>(rng() % 31) - 15, -8 * by, h - 8 - 8 * by);
                if (t == fw::kBlockInter) {
                    int16_t coef[64];
                    random_coefficients(rng, false, coef);
                    b.inter(x, y, coef, static_cast<int>(rng() % 16));
                } else {
                    // RESIDUE gets up to 19 random positions with differences in -40..40, plus a
                    // random 0..127 passed as the last argument.
                    int16_t diff[64] = {};
                    const int n = static_cast<int>(rng() % 20);
                    for (int i = 0; i < n; ++i)
                        diff[rng() % 64] = static_cast<int16_t>(static_cast<int>(rng() % 81) - 40);
                    b.residue(x, y, diff, static_cast<int>(rng() % 128));
                }
                break;
            }
            case fw::kBlockScaled: {
                const uint8_t subs[] = {fw::kBlockRun, fw::kBlockFill, fw::kBlockPattern, fw::kBlockRaw,
                                        fw::kBlockIntra};
                // FILL uses scaled_fill; the other four fill the small 8x8 area, with pitch 8,
                // through random_content.
                const uint8_t sub = subs[rng() % 5];
                if (sub == fw::kBlockFill)
                    b.scaled_fill(static_cast<uint8_t>(rng()));
                else
                    b.scaled(sub, [&](uint8_t* small) { random_content(b, rng, sub, small, 8); });
                break;
            }
            default:
                // Every remaining type goes through custom with an empty first callback and a
                // content callback.
                b.custom(
                    static_cast<uint8_t>(t), [] {},
                    [&](uint8_t* dst, int pitch) {
                        random_content(b, rng, static_cast<uint8_t>(t), dst, pitch);
                    });
                break;
        }
    }
}

// Random trees in all three descriptor forms.
inline void random_trees(PlaneBuilder& b, std::mt19937& rng) {
    // Each tree slot of the builder is replaced.
    for (TreeChoice& t : b.trees) {
        const int table = static_cast<int>(rng() % 16);
        // Table 0 always gives the default choice, so that happens one time in sixteen; otherwise
        // a coin picks list (1) or merge (2).
        switch (table == 0 ? 0 : rng() % 2 + 1) {
            case 0:
                t = TreeChoice{};
                break;
            case 1: {
                std::vector<uint8_t> all(16);
                for (int i = 0; i < 16; ++i) all[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
                std::shuffle(all.begin(), all.end(), rng);
                // Keeps the first 1..8 of a shuffled 0..15, so the list holds distinct values.
                all.resize(1 + rng() % 8);
                t = TreeChoice::make_list(table, all);
                break;
            }
            default: {
                // Any merge bits give a reachable order: read one from random bits.
                fw::BitWriter w;
                // A 4-bit table, a 0 bit, a 2-bit depth and 64 random bits are decoded by
                // fw::read_tree, and its symbols become the merge order.
                w.put(static_cast<uint32_t>(table), 4);
                w.put(0, 1);
                const int depth = static_cast<int>(rng() % 4);
                w.put(static_cast<uint32_t>(depth), 2);
                w.put(rng(), 32);
                w.put(rng(), 32);
                const auto bytes = w.bytes();
                fw::BitReader r(bytes);
                fw::Tree tree;
                fw::read_tree(r, tree);
                t = TreeChoice::make_merge(table, depth, tree.sym);
                break;
            }
        }
    }
}

}  // namespace fwtest
