// Keeps frame writes and header updates of one output file apart. Two 8-bit
// counters, changed only by atomic increments and decrements: frame writers
// wait while a header update is pending; a header update waits until no frame
// writer is active and it is the only update, and gives up after 250 ms. An
// update does not announce itself while a writer is active, so that updates
// retried back to back cannot starve the writer.
#pragma once

#include <atomic>
#include <cstdint>

namespace fw {

struct FileLock {
    std::atomic<uint8_t> writers{0};  // active frame writers
    std::atomic<uint8_t> updates{0};  // pending header updates
};

constexpr uint32_t kHeaderLockGiveUpMs = 250;

// Writer side: never gives up.
void WriterLockAcquire(FileLock& lock);
void WriterLockRelease(FileLock& lock);

// Header-update side: false when exclusive access did not come within
// kHeaderLockGiveUpMs (the lock is then not held).
bool HeaderLockAcquire(FileLock& lock);
void HeaderLockRelease(FileLock& lock);

}  // namespace fw
