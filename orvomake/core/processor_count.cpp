// Processor count of the compression core and OrvoMakeSetMaxCPUs.
#include "orvomake/core/processor_count.h"

#include <sched.h>
#include <atomic>

#include "orvomake.h"
#include "orvomake/core/worker_pool.h"

namespace fw {
namespace {

// A value of 0 means the count has not been taken from the system yet.
std::atomic<int32_t> g_count{0};  // 0 until first use

}  // namespace

int32_t SystemProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    int n = 0;
    // Counts only the processors this process may run on. When the query fails or finds none, n
    // stays below 1 and the result is 1.
    if (sched_getaffinity(0, sizeof(set), &set) == 0) n = CPU_COUNT(&set);
    if (n < 1) return 1;
    return n > static_cast<int32_t>(kMaxProcessors) ? static_cast<int32_t>(kMaxProcessors) : n;
}

int32_t ProcessorCount() {
    int32_t c = g_count.load();
    if (c == 0) {
        int32_t expected = 0;
        // A compare-exchange ensures that a count stored meanwhile, by OrvoMakeSetMaxCPUs or
        // another first caller, is not overwritten; the reload returns whichever count won.
        g_count.compare_exchange_strong(expected, SystemProcessorCount());
        c = g_count.load();
    }
    return c;
}

}  // namespace fw

FW_API int32_t OrvoMakeSetMaxCPUs(int32_t count) FW_NOEXCEPT {
    const int32_t current = fw::ProcessorCount();
    // The previous count is returned either way, so a count outside 1..32, such as 0, only queries
    // it.
    if (count >= 1 && count <= 32) fw::g_count.store(count);
    return current;
}
