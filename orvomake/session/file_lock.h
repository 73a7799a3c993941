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
[[nodiscard]] bool HeaderLockAcquire(FileLock& lock);
void HeaderLockRelease(FileLock& lock);

// The writer side held for a scope.
class WriterLockGuard {
public:
    explicit WriterLockGuard(FileLock& lock) : lock_(lock) { WriterLockAcquire(lock_); }
    ~WriterLockGuard() { WriterLockRelease(lock_); }
    WriterLockGuard(const WriterLockGuard&) = delete;
    WriterLockGuard& operator=(const WriterLockGuard&) = delete;

private:
    FileLock& lock_;
};

// The header-update side for a scope, when it was had (held()).
class HeaderLockGuard {
public:
    explicit HeaderLockGuard(FileLock& lock) : lock_(lock), held_(HeaderLockAcquire(lock)) {}
    ~HeaderLockGuard() {
        if (held_) HeaderLockRelease(lock_);
    }
    HeaderLockGuard(const HeaderLockGuard&) = delete;
    HeaderLockGuard& operator=(const HeaderLockGuard&) = delete;
    [[nodiscard]] bool held() const { return held_; }

private:
    FileLock& lock_;
    bool held_;
};

}  // namespace fw
