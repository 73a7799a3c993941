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
    // The give-up time is measured on the monotonic clock directly: this side
    // runs on a second thread, and the module's millisecond clock keeps
    // unsynchronised state that only the caller's thread may touch.
    const auto start = std::chrono::steady_clock::now();
    auto expired = [&] {
        return std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(kHeaderLockGiveUpMs);
    };
    // An update announces itself only when no frame writer is waiting or
    // writing: a writer waits for every announced update, so updates retried
    // back to back would otherwise keep it out for ever.
    while (lock.writers.load() != 0) {
        if (expired()) return false;
        sleep_1ms();
    }
    lock.updates.fetch_add(1);
    while (lock.writers.load() != 0 || lock.updates.load() != 1) {
        if (expired()) {
            lock.updates.fetch_sub(1);
            return false;
        }
        sleep_1ms();
    }
    return true;
}

void HeaderLockRelease(FileLock& lock) { lock.updates.fetch_sub(1); }

}  // namespace fw
