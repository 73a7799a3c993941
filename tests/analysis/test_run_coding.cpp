// RUN blocks: grouping under a tolerance, medians, run cutting and bit
// estimates. Cut sequences are read back the way a decoder walks a RUN block.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "common/plane/scan_tables.h"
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
