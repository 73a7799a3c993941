// The compression core's worker threads.
#include "orvomake/core/worker_pool.h"

#include <algorithm>
#include <system_error>

namespace fw {

WorkerPool::WorkerPool(uint32_t processors) {
    const uint32_t extra = std::min(std::max(processors, 1u), kMaxProcessors) - 1;
    try {
        threads_.reserve(extra);
        for (uint32_t i = 0; i < extra; ++i) threads_.emplace_back(&WorkerPool::thread_main, this);
    } catch (const std::exception&) {
        // Out of threads or memory: the threads already running and the
        // caller do the work.
    }
}

WorkerPool::~WorkerPool() {
    finish();  // a job started and never finished still ends before its context goes
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    start_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void WorkerPool::work(const Job& job) {
    for (;;) {
        const uint32_t item = next_.fetch_add(1, std::memory_order_relaxed);
        if (item >= job.count) return;
        job.fn(job.context, item);
    }
}

void WorkerPool::thread_main() {
    uint64_t seen = 0;
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            start_.wait(lock, [&] { return stop_ || generation_ != seen; });
            if (stop_) return;
            seen = generation_;
            job = job_;
        }
        work(job);
        const std::lock_guard<std::mutex> lock(mutex_);
        if (--busy_ == 0) done_.notify_one();
    }
}

void WorkerPool::run(uint32_t item_count, WorkItemFn fn, void* context) {
    start(item_count, fn, context);
    finish();
}

void WorkerPool::start(uint32_t item_count, WorkItemFn fn, void* context) {
    pending_ = Job{fn, context, item_count};
    // Nothing to share: the caller runs the items alone when it finishes.
    if (threads_.empty() || item_count <= 1) return;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        job_ = pending_;
        next_.store(0, std::memory_order_relaxed);
        busy_ = threads();
        ++generation_;
    }
    start_.notify_all();
}

void WorkerPool::finish() {
    const Job job = pending_;
    pending_ = Job{};
    if (!job.fn) return;
    if (threads_.empty() || job.count <= 1) {
        for (uint32_t i = 0; i < job.count; ++i) job.fn(job.context, i);
        return;
    }
    work(job);
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return busy_ == 0; });
}

}  // namespace fw
