// Staircase, lower convex hull and thinning on hand-made candidate sets.
#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "orvomake/analysis/hull.h"

namespace {

using BE = std::pair<uint32_t, uint32_t>;  // bits, error

std::vector<fw::Candidate> make(const std::vector<BE>& v) {
    std::vector<fw::Candidate> c;
    uint16_t tag = 0;
    for (auto [b, e] : v) c.push_back(fw::Candidate{b, e, tag++, 0});
    return c;
}

std::vector<BE> points(const std::vector<fw::Candidate>& c, uint32_t n) {
    std::vector<BE> out;
    for (uint32_t i = 0; i < n; ++i) out.emplace_back(c[i].bits, c[i].error);
    return out;
}

struct Case {
    const char* name;
    std::vector<BE> in;
    std::vector<BE> expect;
};

TEST(CandidateHull, Table) {
    const Case cases[] = {
        {"single", {{5, 5}}, {{5, 5}}},
        {"already convex", {{0, 100}, {10, 50}, {30, 20}, {70, 0}}, {{0, 100}, {10, 50}, {30, 20}, {70, 0}}},
        {"unsorted input", {{70, 0}, {10, 50}, {0, 100}, {30, 20}}, {{0, 100}, {10, 50}, {30, 20}, {70, 0}}},
        // (20, 45) lies above the segment from (10, 50) to (30, 20).
        {"point above chord dropped",
         {{0, 100}, {10, 50}, {20, 45}, {30, 20}},
         {{0, 100}, {10, 50}, {30, 20}}},
        {"dominated dropped", {{0, 100}, {5, 120}, {10, 50}, {12, 50}, {20, 60}}, {{0, 100}, {10, 50}}},
        {"equal bits keep smaller error", {{10, 40}, {10, 30}, {20, 0}}, {{10, 30}, {20, 0}}},
        // (10, 50) and (20, 0) have slopes 5 from (0, 100): collinear points,
        // the one with fewer extra bits is taken first and kept.
        {"collinear keeps both", {{20, 0}, {0, 100}, {10, 50}}, {{0, 100}, {10, 50}, {20, 0}}},
        {"error never falls", {{0, 10}, {5, 10}, {9, 11}}, {{0, 10}}},
    };
    for (const Case& c : cases) {
        auto v = make(c.in);
        const uint32_t n = fw::candidate_hull(v.data(), static_cast<uint32_t>(v.size()));
        EXPECT_EQ(points(v, n), c.expect) << c.name;
    }
}

TEST(CandidateHull, EqualCandidatesKeepTheFirst) {
    auto v = make({{10, 5}, {10, 5}, {0, 9}});
    ASSERT_EQ(fw::candidate_hull(v.data(), 3), 2u);
    EXPECT_EQ(v[1].param, 0);  // the first of the two equal (10, 5)
}

TEST(CandidateStaircase, Table) {
    const Case cases[] = {
        {"keeps non-convex steps",
         {{0, 100}, {10, 50}, {20, 45}, {30, 20}},
         {{0, 100}, {10, 50}, {20, 45}, {30, 20}}},
        {"drops worse", {{10, 50}, {0, 100}, {20, 60}, {15, 50}, {25, 40}}, {{0, 100}, {10, 50}, {25, 40}}},
        {"ties on bits take smaller error", {{5, 9}, {5, 7}, {6, 7}, {7, 1}}, {{5, 7}, {7, 1}}},
        {"stops at error 0", {{0, 10}, {5, 0}, {9, 0}}, {{0, 10}, {5, 0}}},
        // The cheapest candidate is taken first even when a dearer one has
        // the same error.
        {"cheapest first", {{8, 3}, {2, 3}, {1, 4}}, {{1, 4}, {2, 3}}},
    };
    for (const Case& c : cases) {
        auto v = make(c.in);
        const uint32_t n = fw::candidate_staircase(v.data(), static_cast<uint32_t>(v.size()));
        EXPECT_EQ(points(v, n), c.expect) << c.name;
    }
}

TEST(CandidateThin, KeepsFirstLastAndEvenPositions) {
    struct ThinCase {
        uint32_t n, limit;
    };
    for (const ThinCase tc : {ThinCase{40, 32}, ThinCase{33, 32}, ThinCase{100, 32}, ThinCase{445, 32},
                              ThinCase{32, 32}, ThinCase{5, 32}, ThinCase{50, 31}, ThinCase{32, 31}}) {
        std::vector<fw::Candidate> v(tc.n);
        for (uint32_t i = 0; i < tc.n; ++i) v[i] = fw::Candidate{i, tc.n - i, static_cast<uint16_t>(i), 0};
        const uint32_t kept = fw::candidate_thin(v.data(), tc.n, tc.limit);
        if (tc.n <= tc.limit) {
            EXPECT_EQ(kept, tc.n);
            continue;
        }
        ASSERT_EQ(kept, tc.limit);
        EXPECT_EQ(v[0].param, 0);
        for (uint32_t k = 1; k < tc.limit; ++k)
            EXPECT_EQ(v[k].param, k * (tc.n - 1) / (tc.limit - 1)) << tc.n << " k " << k;
        EXPECT_EQ(v[tc.limit - 1].param, tc.n - 1);
    }
}

}  // namespace

namespace {

// The staircase against its definition, step by step, on random sets (small
// ones with many ties, and one larger than any block produces).
TEST(CandidateStaircase, MatchesDefinitionOnRandomSets) {
    std::mt19937 rng(17);
    for (int round = 0; round < 300; ++round) {
        const uint32_t n = round == 0 ? 600 : 1 + rng() % 120;
        const uint32_t range = 5 + rng() % 200;
        std::vector<fw::Candidate> v(n);
        // Every third set has bits of 2^24 and more, beyond the packed keys of
        // the usual sort.
        const uint32_t scale = round % 3 == 2 ? 1u << 24 : 1;
        for (uint32_t i = 0; i < n; ++i)
            v[i] = fw::Candidate{static_cast<uint32_t>(rng() % range) * scale,
                                 static_cast<uint32_t>(rng() % range), static_cast<uint16_t>(i), 0};
        // Every fifth set lies close to one long staircase (error falling as
        // bits grow), where the steps are many and few candidates are
        // dominated by an early one.
        if (round % 5 == 4)
            for (auto& c : v) c.error = range - c.bits / scale + static_cast<uint32_t>(rng() % 3);
        // Definition: cheapest (ties: smaller error, then earlier), then
        // repeatedly the cheapest strict improvement, up to error 0.
        std::vector<uint16_t> expect;
        const fw::Candidate* last = nullptr;
        for (;;) {
            const fw::Candidate* pick = nullptr;
            for (const auto& c : v) {
                if (last && (c.bits <= last->bits || c.error >= last->error)) continue;
                if (!pick || c.bits < pick->bits || (c.bits == pick->bits && c.error < pick->error))
                    pick = &c;
            }
            if (!pick) break;
            expect.push_back(pick->param);
            last = pick;
            if (pick->error == 0) break;
        }
        auto w = v;
        const uint32_t kept = fw::candidate_staircase(w.data(), n);
        std::vector<uint16_t> got;
        for (uint32_t i = 0; i < kept; ++i) got.push_back(w[i].param);
        ASSERT_EQ(got, expect) << "round " << round;
    }
}

}  // namespace

namespace {

// An area record gaining the four-block candidate: the record is reduced to
// the hull of all its candidates, the fields travelling together.
TEST(RecordHull, ReducesARecordInPlace) {
    fw::BlockAnalysis rec{};
    const std::vector<BE> pts = {{100, 900}, {200, 500}, {300, 450}, {400, 100}, {250, 480}};
    for (size_t i = 0; i < pts.size(); ++i) {
        rec.type[i] = static_cast<uint8_t>(3 + i);
        rec.param[i] = static_cast<uint16_t>(10 * i);
        rec.bits[i] = pts[i].first;
        rec.error[i] = pts[i].second;
    }
    rec.count = static_cast<uint8_t>(pts.size());
    rec.current = 2;
    ASSERT_EQ(fw::record_hull(rec), 3u);
    EXPECT_EQ(rec.count, 3);
    EXPECT_EQ(rec.current, 0);
    const uint8_t types[] = {3, 4, 6};
    const uint16_t params[] = {0, 10, 30};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rec.type[i], types[i]);
        EXPECT_EQ(rec.param[i], params[i]);
    }
    EXPECT_EQ(rec.bits[2], 400u);
    EXPECT_EQ(rec.error[2], 100u);
}

}  // namespace

namespace {

// The hull against its definition, step by step, on random sets with many
// ties, equal points and collinear runs.
TEST(CandidateHull, MatchesDefinitionOnRandomSets) {
    std::mt19937 rng(23);
    for (int round = 0; round < 500; ++round) {
        const uint32_t n = 1 + rng() % 150;
        const uint32_t range = 4 + rng() % 100;
        std::vector<fw::Candidate> v(n);
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t b = static_cast<uint32_t>(rng() % range), e = static_cast<uint32_t>(rng() % range);
            if (round % 3 == 0) e = range * 2 - 2 * b;  // all on one line
            v[i] = fw::Candidate{b, e, static_cast<uint16_t>(i), 0};
        }
        std::vector<uint16_t> expect;
        const fw::Candidate* last = nullptr;
        for (;;) {
            const fw::Candidate* pick = nullptr;
            for (const auto& c : v) {
                if (!last) {
                    if (!pick || c.bits < pick->bits || (c.bits == pick->bits && c.error < pick->error))
                        pick = &c;
                    continue;
                }
                if (c.bits <= last->bits || c.error >= last->error) continue;
                if (!pick) {
                    pick = &c;
                    continue;
                }
                // Steeper slope (exact cross products), ties: fewer extra bits.
                const uint64_t g = last->error - c.error, d = c.bits - last->bits;
                const uint64_t pg = last->error - pick->error, pd = pick->bits - last->bits;
                if (g * pd > pg * d || (g * pd == pg * d && d < pd)) pick = &c;
            }
            if (!pick) break;
            expect.push_back(pick->param);
            last = pick;
        }
        auto w = v;
        const uint32_t kept = fw::candidate_hull(w.data(), n);
        std::vector<uint16_t> got;
        for (uint32_t i = 0; i < kept; ++i) got.push_back(w[i].param);
        ASSERT_EQ(got, expect) << "round " << round;
    }
}

}  // namespace
