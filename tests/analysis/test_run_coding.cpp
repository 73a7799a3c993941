// RUN blocks: grouping under a tolerance, medians, run cutting and bit
// estimates. Cut sequences are read back the way a decoder walks a RUN block.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "common/plane/scan_tables.h"
#include "orvomake/analysis/run_candidates.h"
#include "orvomake/analysis/run_coding.h"

namespace {

std::vector<uint8_t> seq_of(std::initializer_list<std::pair<int, int>> runs) {  // (value, count)
    std::vector<uint8_t> v;
    for (auto [value, count] : runs) v.insert(v.end(), count, static_cast<uint8_t>(value));
    return v;
}

TEST(RunGrouping, MediansAndNextTolerance) {
    struct Case {
        const char* name;
        std::vector<uint8_t> seq;
        uint32_t tolerance;
        std::vector<uint8_t> expect;
        uint32_t next;
    };
    std::vector<Case> cases;
    // Four groups of 16 equal values: groups stop at 16 samples, which is no
    // spread excess.
    cases.push_back(
        {"groups of 16", seq_of({{5, 16}, {5, 16}, {9, 16}, {9, 16}}), 0, seq_of({{5, 32}, {9, 32}}), 256});
    {
        // 10, 12, 11 then 40 ... : tolerance 2 groups the first three (median
        // 11); 40 exceeds by spread 30.
        std::vector<uint8_t> s = seq_of({{10, 1}, {12, 1}, {11, 1}, {40, 61}});
        std::vector<uint8_t> e = seq_of({{11, 3}, {40, 61}});
        cases.push_back({"odd median", s, 2, e, 30});
        cases.push_back({"tolerance 0 keeps all", s, 0, s, 1});
    }
    {
        // Even group: 10, 13 -> mean of middles rounded down = 11.
        std::vector<uint8_t> s = seq_of({{10, 1}, {13, 1}, {200, 62}});
        std::vector<uint8_t> e = seq_of({{11, 2}, {200, 62}});
        cases.push_back({"even median rounds down", s, 3, e, 190});
    }
    cases.push_back(
        {"no excess gives 256", seq_of({{0, 8}, {255, 8}, {0, 48}}), 255, seq_of({{127, 16}, {0, 48}}), 256});
    for (const Case& c : cases) {
        ASSERT_EQ(c.seq.size(), 64u) << c.name;
        uint8_t out[64];
        EXPECT_EQ(fw::run_group_medians(c.seq.data(), c.tolerance, out), c.next) << c.name;
        EXPECT_EQ(std::vector<uint8_t>(out, out + 64), c.expect) << c.name;
    }
}

// Rebuilds the sequence from a cut as a decoder would: runs add up until 63 or
// more positions are covered; at exactly 63 one last color follows.
std::vector<uint8_t> decode_cut(const uint8_t seq[64], const fw::RunCut& cut) {
    std::vector<uint8_t> v;
    uint32_t n = 0;
    for (uint32_t r = 0; r < cut.count; ++r) {
        const fw::RunSegment& s = cut.runs[r];
        EXPECT_EQ(s.start, n);
        EXPECT_GE(s.length, 1);
        EXPECT_LE(s.length, 16);
        EXPECT_LT(n, 63u) << "run after the end";
        for (uint32_t i = 0; i < s.length; ++i) v.push_back(s.fill ? seq[s.start] : seq[s.start + i]);
        n += s.length;
    }
    EXPECT_EQ(cut.last_single, n == 63);
    if (n == 63) v.push_back(seq[63]);
    return v;
}

TEST(RunCut, ReadsBackToTheSequence) {
    std::mt19937 rng(3);
    for (int round = 0; round < 3000; ++round) {
        uint8_t seq[64];
        const int values = 1 + round % 5;
        int i = 0;
        while (i < 64) {
            const uint8_t v = static_cast<uint8_t>(rng() % values);
            const int len = 1 + static_cast<int>(rng() % (round % 3 == 0 ? 20 : 3));
            for (int k = 0; k < len && i < 64; ++k) seq[i++] = v;
        }
        fw::RunCut cut;
        fw::run_cut(seq, cut);
        ASSERT_EQ(decode_cut(seq, cut), std::vector<uint8_t>(seq, seq + 64)) << "round " << round;
    }
}

TEST(RunCut, EndingAtPosition63) {
    struct Case {
        const char* name;
        std::vector<uint8_t> seq;
        uint32_t runs;
        bool last_single;
    };
    std::vector<uint8_t> alternating(64);
    for (int i = 0; i < 64; ++i) alternating[i] = static_cast<uint8_t>(i % 2);
    const Case cases[] = {
        // Fill runs of 16, 16, 16, 15 end at 63: the last sample goes alone.
        {"fills end at 63", seq_of({{1, 16}, {2, 16}, {3, 16}, {4, 15}, {5, 1}}), 4, true},
        // Fill runs reaching 64 need no lone color.
        {"fills end at 64", seq_of({{1, 16}, {2, 16}, {3, 16}, {4, 16}}), 4, false},
        // Literal runs of 16 end at 64... four of them.
        {"literals of 16", alternating, 4, false},
        // 62 equal then two different: a literal run of 1 before the last
        // sample takes it (2 samples).
        {"literal takes the last", seq_of({{7, 16}, {7, 16}, {7, 16}, {7, 14}, {1, 1}, {2, 1}}), 5, false},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.seq.size(), 64u) << c.name;
        fw::RunCut cut;
        fw::run_cut(c.seq.data(), cut);
        EXPECT_EQ(cut.count, c.runs) << c.name;
        EXPECT_EQ(cut.last_single, c.last_single) << c.name;
    }
}

TEST(RunBits, CountsPatternFlagsRunsAndColors) {
    fw::CostModel costs;
    costs.color = 1000;
    costs.run = 300;
    // One fill run of 16 x 4 = 4 runs, 4 colors.
    const auto fills = seq_of({{1, 16}, {2, 16}, {3, 16}, {4, 16}});
    EXPECT_EQ(fw::run_bits(fills.data(), costs), 1024u + 4 * (256 + 300 + 1000));
    // Three fill runs, a fill of 15, then the lone last color.
    const auto lone = seq_of({{1, 16}, {2, 16}, {3, 16}, {4, 15}, {5, 1}});
    EXPECT_EQ(fw::run_bits(lone.data(), costs), 1024u + 4 * (256 + 300 + 1000) + 1000);
    // Four literal runs of 16: 64 colors.
    std::vector<uint8_t> alt(64);
    for (int i = 0; i < 64; ++i) alt[i] = static_cast<uint8_t>(i % 2);
    EXPECT_EQ(fw::run_bits(alt.data(), costs), 1024u + 4 * (256 + 300) + 64 * 1000);
}

TEST(RunPattern, SmallestPathCostWinsTiesToLowerPattern) {
    // A flat block: every pattern costs 0, pattern 0 wins.
    uint8_t flat[64];
    std::fill(flat, flat + 64, 50);
    EXPECT_EQ(fw::run_choose_pattern(flat), 0u);
    // Rows of constant value: pattern 7 (boustrophedon rows) has 7 steps of 10
    // between rows; patterns visiting columns first cross rows far more.
    uint8_t rows[64];
    for (int i = 0; i < 64; ++i) rows[i] = static_cast<uint8_t>(10 * (i / 8));
    const uint32_t p = fw::run_choose_pattern(rows);
    auto path_cost = [&](uint32_t q) {
        uint32_t c = 0;
        for (int k = 1; k < 64; ++k) {
            const int d = std::abs(rows[fw::kRunPatterns[q][k]] - rows[fw::kRunPatterns[q][k - 1]]);
            c += static_cast<uint32_t>(d) + (d != 0);
        }
        return c;
    };
    for (uint32_t q = 0; q < 16; ++q) {
        if (q < p) {
            EXPECT_GT(path_cost(q), path_cost(p)) << q;
        } else {
            EXPECT_GE(path_cost(q), path_cost(p)) << q;
        }
    }
    EXPECT_EQ(path_cost(p), 7u * 11);
}

}  // namespace

namespace {

// The cached grouping of the analysis walks the same tolerance steps as the
// plain one, with the same samples, next tolerances and errors; the bit
// estimate equals the cost of run_cut's runs.
void expect_grouper_matches_plain(const uint8_t seq[64], const fw::CostModel& costs,
                                  const std::string& label) {
    fw::RunGrouper grouper(seq);
    uint32_t t = 0;
    for (int steps = 0; steps < 300; ++steps) {
        uint8_t plain[64], cached[64];
        uint32_t err = 0;
        const uint32_t next = fw::run_group_medians(seq, t, plain);
        ASSERT_EQ(grouper.group(t, cached, err), next) << label << " t " << t;
        ASSERT_EQ(std::vector<uint8_t>(cached, cached + 64), std::vector<uint8_t>(plain, plain + 64))
            << label;
        uint32_t sad = 0;
        for (int i = 0; i < 64; ++i) sad += static_cast<uint32_t>(std::abs(plain[i] - seq[i]));
        ASSERT_EQ(err, sad) << label << " t " << t;

        fw::RunCut cut;
        fw::run_cut(plain, cut);
        uint32_t bits = 1024 + (cut.last_single ? costs.color : 0);
        for (uint32_t r = 0; r < cut.count; ++r)
            bits += 256 + costs.run + (cut.runs[r].fill ? 1 : cut.runs[r].length) * costs.color;
        ASSERT_EQ(fw::run_bits(plain, costs), bits) << label;
        ASSERT_EQ(fw::run_bits_of_equal(grouper.equal_neighbours(), costs), bits) << label;

        if (next >= 256) break;
        ASSERT_GT(next, t) << label;
        t = next;
    }
}

fw::CostModel grouper_costs() {
    fw::CostModel costs;
    costs.color = 1111;
    costs.run = 333;
    return costs;
}

TEST(RunGrouper, MatchesPlainGroupingOverAllSteps) {
    const fw::CostModel costs = grouper_costs();
    std::mt19937 rng(21);
    for (int round = 0; round < 400; ++round) {
        uint8_t seq[64];
        const int spread = 1 + static_cast<int>(rng() % 256);
        const int base = static_cast<int>(rng() % 256);
        for (auto& v : seq) v = static_cast<uint8_t>(std::min(255, base + static_cast<int>(rng() % spread)));
        if (round % 4 == 0) std::sort(seq, seq + 64);  // long smooth runs
        expect_grouper_matches_plain(seq, costs, "round " + std::to_string(round));
    }
}

// The grouper takes over the groups of the previous call only when the
// tolerance has not dropped: tolerances in any order, repeated, and above the
// sample range give the plain grouping every time.
TEST(RunGrouper, TolerancesInAnyOrder) {
    const uint32_t tolerances[] = {5, 0, 255, 3, 3, 40, 17, 300, 16, 16, 1, 90, 89, 256, 0};
    std::mt19937 rng(31);
    for (int round = 0; round < 100; ++round) {
        uint8_t seq[64];
        const int spread = 1 + static_cast<int>(rng() % 256);
        for (auto& v : seq) v = static_cast<uint8_t>(rng() % spread);
        fw::RunGrouper grouper(seq);
        for (uint32_t t : tolerances) {
            uint8_t plain[64], cached[64];
            uint32_t err = 0;
            const uint32_t next = fw::run_group_medians(seq, t, plain);
            ASSERT_EQ(grouper.group(t, cached, err), next) << "round " << round << " t " << t;
            ASSERT_EQ(std::vector<uint8_t>(cached, cached + 64), std::vector<uint8_t>(plain, plain + 64))
                << "round " << round << " t " << t;
            uint32_t sad = 0;
            for (int i = 0; i < 64; ++i) sad += static_cast<uint32_t>(std::abs(plain[i] - seq[i]));
            ASSERT_EQ(err, sad) << "round " << round << " t " << t;
            const fw::CostModel costs = grouper_costs();
            ASSERT_EQ(fw::run_bits_of_equal(grouper.equal_neighbours(), costs), fw::run_bits(plain, costs))
                << "round " << round << " t " << t;
        }
    }
}

// Extremes of the sample range, where spreads reach 255 and the groups near
// the end of the sequence are cut short.
TEST(RunGrouper, MatchesPlainGroupingAtExtremes) {
    struct Case {
        const char* name;
        uint8_t (*sample)(int i);
    };
    const Case cases[] = {
        {"all 0", [](int) { return uint8_t{0}; }},
        {"all 255", [](int) { return uint8_t{255}; }},
        {"0 and 255 alternating", [](int i) { return static_cast<uint8_t>(i % 2 ? 255 : 0); }},
        {"255 then 0 in eights", [](int i) { return static_cast<uint8_t>(i / 8 % 2 ? 0 : 255); }},
        {"descending from 255", [](int i) { return static_cast<uint8_t>(255 - 4 * i); }},
        {"lone 255 last", [](int i) { return static_cast<uint8_t>(i == 63 ? 255 : 0); }},
        {"lone 0 first", [](int i) { return static_cast<uint8_t>(i == 0 ? 0 : 255); }},
    };
    for (const Case& c : cases) {
        uint8_t seq[64];
        for (int i = 0; i < 64; ++i) seq[i] = c.sample(i);
        expect_grouper_matches_plain(seq, grouper_costs(), c.name);
    }
}

}  // namespace

namespace {

// 2 x 2 enlargement of `block` measured against `area` with plain arithmetic.
uint32_t enlarged_sad(const uint8_t block[64], const uint8_t area[256]) {
    uint32_t sum = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            sum += static_cast<uint32_t>(std::abs(block[(y / 2) * 8 + x / 2] - area[16 * y + x]));
    return sum;
}

// Measured against an area, the grouper's error is the SAD of the grouped
// block enlarged, whatever order the tolerances come in, also where groups
// of equal samples (no error against the sequence) differ from the area.
TEST(RunGrouper, EnlargedErrorIsTheSadAgainstTheArea) {
    const uint32_t tolerances[] = {0, 1, 2, 7, 7, 30, 12, 255, 64, 300, 0, 9};
    std::mt19937 rng(41);
    for (int round = 0; round < 200; ++round) {
        uint8_t seq[64], area[256];
        const int spread = 1 + static_cast<int>(rng() % 256);
        for (auto& v : seq) v = static_cast<uint8_t>(rng() % spread);
        if (round % 3 == 0) std::sort(seq, seq + 64);
        for (auto& v : area) v = static_cast<uint8_t>(round % 5 == 0 ? (rng() % 2) * 255 : rng() % 256);
        const uint32_t p = static_cast<uint32_t>(round % 16);
        fw::RunGrouper grouper(seq, area, p);
        for (uint32_t t : tolerances) {
            uint8_t plain[64], block[64];
            uint32_t err = 0;
            const uint32_t next = fw::run_group_medians(seq, t, plain);
            ASSERT_EQ(grouper.regroup(t, err), next) << "round " << round << " t " << t;
            ASSERT_EQ(std::vector<uint8_t>(grouper.grouped(), grouper.grouped() + 64),
                      std::vector<uint8_t>(plain, plain + 64))
                << "round " << round << " t " << t;
            fw::run_scatter(plain, p, block);
            ASSERT_EQ(err, enlarged_sad(block, area)) << "round " << round << " t " << t;
            const fw::CostModel costs = grouper_costs();
            ASSERT_EQ(fw::run_bits_of_equal(grouper.equal_neighbours(), costs), fw::run_bits(plain, costs))
                << "round " << round << " t " << t;
        }
    }
}

struct RunBlockCase {
    std::string name;
    std::vector<uint8_t> block;  // 64 samples
    std::vector<uint8_t> area;   // 256 samples
};

std::vector<RunBlockCase> run_block_cases() {
    std::vector<RunBlockCase> cases;
    std::mt19937 rng(51);
    auto draw = [&](size_t n, int lo, int range) {
        std::vector<uint8_t> v(n);
        for (auto& x : v)
            x = static_cast<uint8_t>(lo + static_cast<int>(rng() % static_cast<uint32_t>(range)));
        return v;
    };
    for (int i = 0; i < 300; ++i) {
        const int range = 1 + static_cast<int>(rng() % 256);
        const int lo = static_cast<int>(rng() % static_cast<uint32_t>(257 - range));
        cases.push_back({"random " + std::to_string(i), draw(64, lo, range), draw(256, lo, range)});
    }
    // Few values, giving many groups and steps with equal bits or errors.
    for (int i = 0; i < 100; ++i) {
        const std::vector<uint8_t> values = {0, 1, 2, static_cast<uint8_t>(rng() % 256), 254, 255};
        std::vector<uint8_t> block(64), area(256);
        for (auto& x : block) x = values[rng() % (2 + i % 5)];
        for (auto& x : area) x = values[rng() % values.size()];
        cases.push_back({"few values " + std::to_string(i), block, area});
    }
    // Gradients with noise: a photograph's smooth areas.
    for (int i = 0; i < 100; ++i) {
        std::vector<uint8_t> block(64), area(256);
        const int gx = static_cast<int>(rng() % 9) - 4, gy = static_cast<int>(rng() % 9) - 4;
        const int noise = 1 + static_cast<int>(rng() % 8), base = 40 + static_cast<int>(rng() % 170);
        auto at = [&](int x, int y) {
            const int v = base + gx * x + gy * y + static_cast<int>(rng() % static_cast<uint32_t>(noise));
            return static_cast<uint8_t>(std::clamp(v, 0, 255));
        };
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) area[16 * y + x] = at(x, y);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) block[8 * y + x] = area[32 * y + 2 * x];
        cases.push_back({"gradient " + std::to_string(i), block, area});
    }
    cases.push_back({"flat", std::vector<uint8_t>(64, 77), std::vector<uint8_t>(256, 77)});
    cases.push_back({"flat block, area 0 and 255", std::vector<uint8_t>(64, 128), draw(256, 0, 2)});
    for (auto& x : cases.back().area) x = x ? 255 : 0;
    return cases;
}

// The RUN candidates of a block, built step on step with cached groups and
// a running staircase, are the ones of the long way, candidate for
// candidate, measured against the block itself and against an area.
TEST(RunCandidates, EqualTheLongWay) {
    fw::CostModel costs;
    costs.color = 1111;
    costs.run = 333;
    for (const RunBlockCase& c : run_block_cases()) {
        for (const bool enlarged : {false, true}) {
            const fw::ErrorTarget target{enlarged ? c.area.data() : c.block.data(), enlarged};
            fw::Candidate fast[fw::kRunSteps], slow[fw::kRunSteps];
            const uint32_t n = fw::run_candidates(c.block.data(), target, costs, fast);
            ASSERT_EQ(n, fw::run_candidates_reference(c.block.data(), target, costs, slow)) << c.name;
            ASSERT_GT(n, 0u) << c.name;
            for (uint32_t i = 0; i < n; ++i) {
                const std::string where = c.name + (enlarged ? " (area)" : "") + " #" + std::to_string(i);
                EXPECT_EQ(fast[i].bits, slow[i].bits) << where;
                EXPECT_EQ(fast[i].error, slow[i].error) << where;
                EXPECT_EQ(fast[i].param, slow[i].param) << where;
                EXPECT_EQ(fast[i].type, slow[i].type) << where;
            }
        }
    }
}

// A short output span takes the cheapest candidates only.
TEST(RunCandidates, StopAtTheEndOfTheOutput) {
    fw::CostModel costs;
    costs.color = 1111;
    costs.run = 333;
    std::vector<uint8_t> block(64);
    for (int i = 0; i < 64; ++i) block[i] = static_cast<uint8_t>(i * 37 % 251);
    const fw::ErrorTarget target{block.data(), false};
    fw::Candidate all[fw::kRunSteps], two[2];
    const uint32_t n = fw::run_candidates(block.data(), target, costs, all);
    ASSERT_GT(n, 2u);
    ASSERT_EQ(fw::run_candidates(block.data(), target, costs, two), 2u);
    EXPECT_EQ(two[0].bits, all[0].bits);
    EXPECT_EQ(two[1].param, all[1].param);
}

}  // namespace
