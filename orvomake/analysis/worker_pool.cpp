// Per-run worker threads sharing one atomic item counter.
#include "orvomake/analysis/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace fw {

namespace {

thread_local uint32_t t_last_thread_count = 0;

struct Run {
    std::atomic<uint32_t> next{0};
    uint32_t item_count;
    WorkItemFn fn;
    void* context;
};

void work(Run& run) {
    for (;;) {
        const uint32_t item = run.next.fetch_add(1, std::memory_order_relaxed);
        if (item >= run.item_count) return;
        run.fn(run.context, item);
    }
}

}  // namespace

void run_work_items(uint32_t processors, uint32_t item_count, WorkItemFn fn, void* context) {
    Run run;
    run.item_count = item_count;
    run.fn = fn;
    run.context = context;

    const uint32_t extra = std::min(std::max(processors, 1u), kMaxProcessors) - 1;
    std::vector<std::thread> threads;
    if (extra > 0) {
        try {
            threads.reserve(extra);
            for (uint32_t i = 0; i < extra; ++i) threads.emplace_back(work, std::ref(run));
        } catch (const std::exception&) {
            // Out of threads or memory: the threads already running and the
            // caller finish the work.
        }
    }
    t_last_thread_count = static_cast<uint32_t>(threads.size());
    work(run);
    for (auto& t : threads) t.join();
}

uint32_t last_run_thread_count() { return t_last_thread_count; }

}  // namespace fw
