// The session's worker pool: every item exactly once in every run, many runs
// on one pool, the thread count, and a pool ended without any run. Also run
// under ThreadSanitizer (the file name ends in _threads).
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "orvomake/core/worker_pool.h"

namespace {

struct Counting {
    std::vector<std::atomic<uint32_t>> hits;
    std::vector<uint32_t> value;  // written by the item that owns the slot
    explicit Counting(uint32_t n) : hits(n), value(n) {}
};

void count_item(void* context, uint32_t item) {
    auto& c = *static_cast<Counting*>(context);
    c.hits[item].fetch_add(1);
    c.value[item] = item * 2654435761u;
}

TEST(WorkerPool, ThreadsBesidesTheCaller) {
    const uint32_t cases[][2] = {{0, 0}, {1, 0}, {2, 1}, {5, 4}, {32, 31}, {40, 31}};
    for (const auto& c : cases) {
        fw::WorkerPool pool(c[0]);
        EXPECT_EQ(pool.threads(), c[1]) << c[0];
    }
}

TEST(WorkerPool, EveryItemOnceInEveryRunOfOnePool) {
    for (uint32_t processors : {1u, 2u, 3u, 8u}) {
        fw::WorkerPool pool(processors);
        for (uint32_t run = 0; run < 200; ++run) {
            const uint32_t items = (run * 37) % 300;  // empty runs and single items too
            Counting c(items);
            pool.run(items, count_item, &c);
            for (uint32_t i = 0; i < items; ++i) {
                ASSERT_EQ(c.hits[i].load(), 1u) << processors << " run " << run << " item " << i;
                ASSERT_EQ(c.value[i], i * 2654435761u);
            }
        }
    }
}

TEST(WorkerPool, EndsWithoutARun) {
    for (int i = 0; i < 20; ++i) fw::WorkerPool pool(4);
}

TEST(WorkerPool, PoolsOnSeveralThreadsAreIndependent) {
    std::vector<std::thread> owners;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 3; ++t) {
        owners.emplace_back([&] {
            fw::WorkerPool pool(3);
            for (uint32_t run = 0; run < 50; ++run) {
                Counting c(100 + run);
                pool.run(100 + run, count_item, &c);
                for (uint32_t i = 0; i < 100 + run; ++i) wrong += c.hits[i].load() != 1;
            }
        });
    }
    for (auto& t : owners) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
