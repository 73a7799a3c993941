// Work items of the analysis phases over worker threads: a session's phases
// run on its WorkerPool (orvomake/core/worker_pool.h); run_work_items serves
// callers without a pool (tests, benchmarks) with a pool made for the one run.
#pragma once

#include <cstdint>

#include "orvomake/core/worker_pool.h"

namespace fw {

// Runs `fn` on items 0 .. item_count - 1. The calling thread starts
// processors - 1 threads (none when processors <= 1, at most 31) and works
// alongside them; every worker takes the next item number from a shared atomic
// counter until they run out. Returns when every item is done and every thread
// has ended. Items must write disjoint state, so the result does not depend on
// the number of threads. If a thread cannot be started the others (at least
// the caller) do its share.
void run_work_items(uint32_t processors, uint32_t item_count, WorkItemFn fn, void* context);

// Number of threads run_work_items started in the calling thread's last run
// (tests check that a single processor starts none).
uint32_t last_run_thread_count();

}  // namespace fw
