// The worker threads of the compression core: a pool that a session starts
// once, at open, and ends at close. Each analysis phase hands it a count of
// work items; the pool's threads and the caller take item numbers from one
// atomic counter until they run out, so the items a phase writes (disjoint by
// contract) come out the same for any number of threads.
//
// A job may also be started and finished apart (start, then finish), so that
// the caller does other work while the pool's threads take items; finish
// makes the caller take the items still left, then waits for the threads.
//
// Thread safety: one job at a time per pool (run, or start ... finish),
// started from the thread that owns it (the session's); the items run on the
// pool's threads and the caller's. Different pools are independent.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace fw {

// The largest processor count: the pool holds at most 31 threads besides the caller.
inline constexpr uint32_t kMaxProcessors = 32;

// Called once per item; `context` is the caller's work description.
using WorkItemFn = void (*)(void* context, uint32_t item);

class WorkerPool {
public:
    // Starts processors - 1 threads (none for 0 or 1, at most 31). When a
    // thread cannot be started the pool makes do with those it has (at least
    // the caller).
    explicit WorkerPool(uint32_t processors);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Threads besides the caller.
    uint32_t threads() const { return static_cast<uint32_t>(threads_.size()); }

    // Runs fn(context, i) for i = 0 .. item_count - 1 on the pool's threads and
    // the calling thread; returns when every item is done.
    void run(uint32_t item_count, WorkItemFn fn, void* context);

    // Posts the job to the pool's threads and returns at once; finish() must
    // follow before the next job (without threads, finish runs every item).
    void start(uint32_t item_count, WorkItemFn fn, void* context);
    // Takes the items still left on the calling thread and returns when
    // every item of the job started last is done. Does nothing without one.
    void finish();

private:
    struct Job {
        WorkItemFn fn = nullptr;
        void* context = nullptr;
        uint32_t count = 0;
    };

    void work(const Job& job);
    void thread_main();

    std::mutex mutex_;
    std::condition_variable start_;  // a job was posted, or the pool stops
    std::condition_variable done_;   // the last thread finished the job
    Job job_;                        // guarded by mutex_
    Job pending_;                    // the job started and not finished (the owner's thread only)
    uint64_t generation_ = 0;        // jobs posted; guarded by mutex_
    uint32_t busy_ = 0;              // threads still on the job; guarded by mutex_
    bool stop_ = false;              // guarded by mutex_
    std::atomic<uint32_t> next_{0};  // next item number of the job
    std::vector<std::thread> threads_;
};

}  // namespace fw
