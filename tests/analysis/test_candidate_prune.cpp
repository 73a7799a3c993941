// The dominance pre-pass: what it drops, and that the staircase and the hull
// come out the same with it as without it.
#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <vector>

#include "common/plane/blocks.h"
#include "orvomake/analysis/candidate_prune.h"
#include "orvomake/analysis/hull.h"

namespace {

// One candidate as a case table writes it: the block kind, then its cost in bits and its error.
struct Item {
    uint8_t type;
    uint32_t bits;
    uint32_t error;
};

// Each candidate's param is set to its input position (its tag) and its last field to the kind, so
// the survivors of any reduction can be traced back to the input list.
std::vector<fw::Candidate> make(const std::vector<Item>& items) {
    std::vector<fw::Candidate> c;
    uint16_t tag = 0;
    for (const Item& x : items) c.push_back(fw::Candidate{x.bits, x.error, tag++, x.type});
    return c;
}

// Reads the tags of the first n candidates: which inputs survived, and in what order.
std::vector<uint16_t> tags(const std::vector<fw::Candidate>& c, uint32_t n) {
    std::vector<uint16_t> out;
    for (uint32_t i = 0; i < n; ++i) out.push_back(c[i].param);
    return out;
}

// Per the cases, a RUN or RESIDUE candidate is dropped when some candidate of another kind (a
// probe) has strictly fewer bits and no larger error. RUN and RESIDUE never drop each other. In
// the last case RESIDUE (40, 1) falls to INTRA (30, 1), while RESIDUE (20, 40) and RUN (8, 45)
// stay, because their only cheaper probe, FILL (5, 50), has more error.
TEST(CandidatePrune, DropsOnlyRunAndResidueBeatenByACheaperCandidate) {
    struct Case {
        const char* name;
        std::vector<Item> in;
        std::vector<uint16_t> kept;  // tags (input positions) left, in order
    };
    // Short names for the kinds: run and res can be dropped, while intra and fill act only as
    // probes.
    const uint8_t run = fw::kBlockRun, res = fw::kBlockResidue, intra = fw::kBlockIntra,
                  fill = fw::kBlockFill;
    const Case cases[] = {
        {"no probes", {{run, 10, 5}, {res, 20, 9}}, {0, 1}},
        {"same error, more bits", {{intra, 10, 5}, {run, 20, 5}}, {0}},
        {"smaller error stays", {{intra, 10, 5}, {run, 20, 4}}, {0, 1}},
        {"equal bits stay", {{intra, 10, 5}, {res, 10, 9}}, {0, 1}},
        {"fewer bits stay", {{intra, 10, 5}, {res, 9, 90}}, {0, 1}},
        {"probes are never dropped", {{intra, 10, 5}, {fill, 20, 50}}, {0, 1}},
        {"best of the cheaper probes counts",
         {{fill, 5, 50}, {intra, 30, 1}, {res, 20, 40}, {res, 40, 1}, {run, 8, 45}},
         {0, 1, 2, 4}},
    };
    for (const Case& c : cases) {
        auto v = make(c.in);
        // The survivors are packed at the front in input order, and their count is returned.
        const uint32_t n = fw::drop_dominated(v.data(), static_cast<uint32_t>(v.size()));
        EXPECT_EQ(tags(v, n), c.kept) << c.name;
    }
}

// Random lists shaped like a block's: long RUN and RESIDUE families and a few
// others, with narrow ranges so that equal bits and errors are common.
TEST(CandidatePrune, StaircaseAndHullUnchanged) {
    // A fixed seed, so a failing round repeats exactly.
    std::mt19937 rng(5);
    const uint8_t kinds[] = {fw::kBlockRun,   fw::kBlockResidue, fw::kBlockIntra,
                             fw::kBlockInter, fw::kBlockFill,    fw::kBlockPattern,
                             fw::kBlockSkip,  fw::kBlockMotion,  fw::kBlockRaw};
    for (int round = 0; round < 3000; ++round) {
        const uint32_t n = 1 + rng() % 300;
        // Odd rounds keep bits within 0..39, and rounds not divisible by 3 keep errors within
        // 0..29, so equal values are frequent.
        const uint32_t bit_range = 1 + rng() % (round % 2 ? 40 : 100000);
        const uint32_t error_range = 1 + rng() % (round % 3 ? 30 : 50000);
        std::vector<Item> items;
        for (uint32_t i = 0; i < n; ++i) {
            // Three times in four the kind is drawn from the first two entries (RUN or RESIDUE),
            // otherwise from all nine.
            const uint8_t type = kinds[rng() % (rng() % 4 ? 2 : std::size(kinds))];
            items.push_back(
                {type, static_cast<uint32_t>(rng() % bit_range), static_cast<uint32_t>(rng() % error_range)});
        }
        for (bool hull : {false, true}) {
            auto plain = make(items), pruned = make(items);
            // Only the m survivors of the pre-pass go on to the staircase or hull.
            const uint32_t m = fw::drop_dominated(pruned.data(), n);
            const uint32_t a =
                hull ? fw::candidate_hull(plain.data(), n) : fw::candidate_staircase(plain.data(), n);
            const uint32_t b =
                hull ? fw::candidate_hull(pruned.data(), m) : fw::candidate_staircase(pruned.data(), m);
            // Tags are compared rather than (bits, error) pairs, so the same input candidates must
            // come out in the same order.
            ASSERT_EQ(tags(pruned, b), tags(plain, a))
                << "round " << round << (hull ? " hull" : " staircase");
        }
    }
}

}  // namespace
