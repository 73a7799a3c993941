// run_work_items: a pool for one run.
#include "orvomake/analysis/worker_pool.h"

namespace fw {
namespace {

thread_local uint32_t t_last_thread_count = 0;

}  // namespace

void run_work_items(uint32_t processors, uint32_t item_count, WorkItemFn fn, void* context) {
    WorkerPool pool(processors);
    t_last_thread_count = pool.threads();
    pool.run(item_count, fn, context);
}

uint32_t last_run_thread_count() { return t_last_thread_count; }

}  // namespace fw
