// Writer / header-update lock of a session's output file.
#include "orvomake/session/file_lock.h"

#include <chrono>
#include <thread>

namespace fw {
namespace {

void sleep_1ms() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

}  // namespace

void WriterLockAcquire(FileLock& lock) {
    lock.writers.fetch_add(1);
    while (lock.updates.load() != 0) sleep_1ms();
}

void WriterLockRelease(FileLock& lock) { lock.writers.fetch_sub(1); }

bool HeaderLockAcquire(FileLock& lock) {
    lock.updates.fetch_add(1);
    // The give-up time is measured on the monotonic clock directly: this side
    // runs on a second thread, and the module's millisecond clock keeps
    // unsynchronised state that only the caller's thread may touch.
    const auto start = std::chrono::steady_clock::now();
    while (lock.writers.load() != 0 || lock.updates.load() != 1) {
        if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(kHeaderLockGiveUpMs)) {
            lock.updates.fetch_sub(1);
            return false;
        }
        sleep_1ms();
    }
    return true;
}

void HeaderLockRelease(FileLock& lock) { lock.updates.fetch_sub(1); }

}  // namespace fw
