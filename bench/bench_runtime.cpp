// Runtime services: allocator and grouped allocation round trips.
#include <benchmark/benchmark.h>

#include "common/runtime/runtime.h"

// Each iteration does one allocate and free pair, at 64 bytes, 4 KiB and 1 MiB.
static void BM_UtilMallocFree(benchmark::State& state) {
    const auto size = static_cast<uint32_t>(state.range(0));
    for (auto _ : state) {
        void* p = utilmalloc(size);
        benchmark::DoNotOptimize(p);
        utilfree(p);
    }
}
BENCHMARK(BM_UtilMallocFree)->Arg(64)->Arg(4096)->Arg(1 << 20);

// Each iteration plans 48 slots of 1000 bytes, commits them in one call and releases the returned
// head with a single utilfree.
static void BM_BlockPlanCommit(benchmark::State& state) {
    void* slots[48];
    for (auto _ : state) {
        fw::BlockPlan plan;
        for (auto& slot : slots) fw::BlockPlanAdd(plan, &slot, 1000);
        void* head = fw::BlockPlanCommit(plan, 256);
        benchmark::DoNotOptimize(head);
        utilfree(head);
    }
}
BENCHMARK(BM_BlockPlanCommit);
