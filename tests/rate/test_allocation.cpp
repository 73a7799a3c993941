// The allocation queue and the greedy allocation on hand-built candidate
// lists: order of moves by slope, ties to the record queued last, the budget
// held to 32 bits, and the stop once the budget falls below 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "orvomake/rate/allocation.h"
#include "orvomake/rate/slope_queue.h"

namespace {

using BE = std::pair<uint32_t, uint32_t>;  // bits (1/256 bit), error

constexpr uint32_t kByte = 2048;  // one byte in 1/256 bit

fw::BlockAnalysis record(const std::vector<BE>& candidates) {
    fw::BlockAnalysis r{};
    for (const auto& [bits, error] : candidates) {
        r.type[r.count] = fw::kBlockRaw;
        r.param[r.count] = r.count;
        r.bits[r.count] = bits;
        r.error[r.count] = error;
        ++r.count;
    }
    return r;
}

std::vector<uint8_t> choices(const std::vector<fw::BlockAnalysis>& recs) {
    std::vector<uint8_t> out;
    for (const auto& r : recs) out.push_back(r.current);
    return out;
}

TEST(SlopeQueue, GreatestKeyFirstAndEqualKeysLastInFirstOut) {
    fw::SlopeQueue q;
    const std::pair<double, uint32_t> pushes[] = {{2.0, 0},  {5.0, 1}, {2.0, 2},
                                                  {-1.0, 3}, {5.0, 4}, {2.0, 5}};
    for (auto [k, r] : pushes) ASSERT_TRUE(q.push(k, r));
    const uint32_t expect[] = {4, 1, 5, 2, 0, 3};
    for (uint32_t want : expect) {
        double key;
        uint32_t rec;
        ASSERT_TRUE(q.pop(key, rec));
        EXPECT_EQ(rec, want);
    }
    double key;
    uint32_t rec;
    EXPECT_FALSE(q.pop(key, rec));
    EXPECT_TRUE(q.empty());
}

TEST(SlopeQueue, ManyNodesAcrossPoolsMatchASortedOrder) {
    fw::SlopeQueue q;
    std::mt19937 rng(7);
    std::vector<std::pair<double, uint32_t>> all;
    for (uint32_t i = 0; i < 3000; ++i) {
        const double key = static_cast<double>(rng() % 50);  // many equal keys
        all.emplace_back(key, i);
        ASSERT_TRUE(q.push(key, i));
    }
    EXPECT_EQ(q.pool_count(), 6u);  // 3000 nodes in pools of 512
    // Expected: greatest key first, among equals the one pushed last.
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (size_t i = 0; i < all.size();) {
        size_t j = i;
        while (j < all.size() && all[j].first == all[i].first) ++j;
        std::reverse(all.begin() + i, all.begin() + j);
        i = j;
    }
    for (const auto& [k, r] : all) {
        double key;
        uint32_t rec;
        ASSERT_TRUE(q.pop(key, rec));
        ASSERT_EQ(rec, r);
        ASSERT_EQ(key, k);
    }
    // Popped nodes are reused before a new pool is made.
    for (uint32_t i = 0; i < 1000; ++i) ASSERT_TRUE(q.push(1.0, i));
    EXPECT_EQ(q.pool_count(), 6u);
    q.clear();
    EXPECT_TRUE(q.empty());
    EXPECT_EQ(q.size(), 0u);
}

TEST(SlopeQueue, InterleavedPushesAndPopsKeepTheOrder) {
    // The allocation pops one record and pushes it back with a new key; the
    // queue must give the greatest key, among equals the latest push, at
    // every step, including keys of both signs, zeros and infinity.
    fw::SlopeQueue q;
    std::mt19937 rng(11);
    struct Held {
        double key;
        uint32_t order;
        uint32_t record;
    };
    std::vector<Held> model;
    uint32_t pushes = 0;
    const double keys[] = {-2.0, -0.0, 0.0, 0.5, 1.0, 3.0, std::numeric_limits<double>::infinity()};
    for (int step = 0; step < 20000; ++step) {
        if (model.empty() || rng() % 3 != 0) {
            const double key = keys[rng() % std::size(keys)];
            const uint32_t record = rng() % 1000;
            ASSERT_TRUE(q.push(key, record));
            model.push_back({key, pushes++, record});
            continue;
        }
        const auto best = std::max_element(model.begin(), model.end(), [](const Held& a, const Held& b) {
            if (a.key != b.key) return a.key < b.key;
            return a.order < b.order;
        });
        double key;
        uint32_t record;
        ASSERT_TRUE(q.pop(key, record));
        ASSERT_EQ(record, best->record) << "step " << step;
        ASSERT_EQ(key, best->key) << "step " << step;
        model.erase(best);
        ASSERT_EQ(q.size(), model.size());
    }
}

TEST(Allocation, MovesGoByDecreasingSlope) {
    // Slopes of the first moves: A 5 per byte, B 2, C 10; A's second move 1.
    const std::vector<fw::BlockAnalysis> recs = {
        record({{0, 100 * kByte}, {kByte, 95 * kByte}, {2 * kByte, 94 * kByte}}),
        record({{0, 100 * kByte}, {kByte, 98 * kByte}}),
        record({{0, 100 * kByte}, {kByte, 90 * kByte}}),
    };
    struct Case {
        uint64_t budget;
        std::vector<uint8_t> expect;
    };
    const Case cases[] = {
        {0, {0, 0, 0}}, {1, {0, 0, 1}}, {2, {1, 0, 1}}, {3, {1, 1, 1}}, {4, {2, 1, 1}}, {100, {2, 1, 1}},
    };
    for (const Case& c : cases) {
        auto r = recs;
        fw::SlopeQueue q;
        ASSERT_TRUE(fw::Allocate(r, c.budget, q));
        EXPECT_EQ(choices(r), c.expect) << "budget " << c.budget;
        for (const auto& x : r) {
            EXPECT_EQ(x.chosen_bits, x.bits[x.current]);
            EXPECT_EQ(x.chosen_error, x.error[x.current]);
            EXPECT_EQ(x.chosen_param, x.param[x.current]);
        }
    }
}

TEST(Allocation, EqualSlopesGoToTheRecordQueuedLast) {
    struct Case {
        const char* name;
        std::vector<fw::BlockAnalysis> recs;
        uint64_t budget;
        std::vector<uint8_t> expect;
    };
    const Case cases[] = {
        // Both start with slope 4: the later record moves.
        {"first queueing",
         {record({{0, 8 * kByte}, {kByte, 4 * kByte}}), record({{0, 8 * kByte}, {kByte, 4 * kByte}})},
         1,
         {0, 1}},
        // Record 0 moves at slope 8 and is queued again with slope 3, after
        // record 1 (slope 3): record 0 moves again first.
        {"queued again",
         {record({{0, 20 * kByte}, {kByte, 12 * kByte}, {2 * kByte, 9 * kByte}}),
          record({{0, 20 * kByte}, {kByte, 17 * kByte}})},
         2,
         {2, 0}},
    };
    for (const Case& c : cases) {
        auto r = c.recs;
        fw::SlopeQueue q;
        EXPECT_TRUE(fw::Allocate(r, c.budget, q));
        EXPECT_EQ(choices(r), c.expect) << c.name;
    }
}

TEST(Allocation, BudgetStopsBelowOneAndMayBeOverspentByTheLastMove) {
    struct Case {
        const char* name;
        uint32_t first_bits;  // of each record's first candidate
        uint64_t budget;
        std::vector<uint8_t> expect;
        int64_t left;
    };
    // Two records, each with a move of 3 bytes.
    const Case cases[] = {
        {"one unit left still moves", kByte - 1, 1, {0, 1}, 1 - 3 * int64_t{kByte}},
        {"nothing left", kByte, 1, {0, 0}, 0},
        {"first candidates overspend", kByte, 0, {0, 0}, -int64_t{kByte}},
        {"room for both", 0, 6, {1, 1}, 0},
    };
    for (const Case& c : cases) {
        std::vector<fw::BlockAnalysis> r = {record({{0, 50}, {3 * kByte, 0}}),
                                            record({{c.first_bits, 60}, {c.first_bits + 3 * kByte, 0}})};
        fw::SlopeQueue q;
        int64_t left = 0;
        EXPECT_TRUE(fw::Allocate(r, c.budget, q, &left));
        EXPECT_EQ(choices(r), c.expect) << c.name;
        EXPECT_EQ(left, c.left) << c.name;
    }
}

TEST(Allocation, BudgetIsHeldToTheLargest32BitValue) {
    // Moves of 2^30 units each: a 32-bit budget pays for two of three, and
    // a budget of 2^62 bytes must neither wrap nor pay for more.
    constexpr uint32_t kMove = 1u << 30;
    for (uint64_t budget : {uint64_t{1} << 20, uint64_t{1} << 62, UINT64_MAX}) {
        std::vector<fw::BlockAnalysis> r(3, record({{0, 10}, {kMove, 0}}));
        fw::SlopeQueue q;
        int64_t left = 0;
        EXPECT_TRUE(fw::Allocate(r, budget, q, &left));
        const int moved = std::count_if(r.begin(), r.end(), [](const auto& x) { return x.current == 1; });
        EXPECT_EQ(moved, 2) << budget;
        EXPECT_EQ(left, int64_t{INT32_MAX} - 2 * int64_t{kMove}) << budget;
    }
}

TEST(Allocation, RecordsWithOneCandidateOrNoneStay) {
    std::vector<fw::BlockAnalysis> r = {record({{kByte, 0}}), record({}), record({{0, 9}, {kByte, 0}})};
    fw::SlopeQueue q;
    int64_t left = 0;
    EXPECT_TRUE(fw::Allocate(r, 3, q, &left));
    EXPECT_EQ(choices(r), (std::vector<uint8_t>{0, 0, 1}));
    EXPECT_EQ(r[0].chosen_bits, kByte);
    EXPECT_EQ(left, 3 * int64_t{kByte} - 2 * kByte);
}

}  // namespace
