// OrvoMakeFlush on a second thread while frames are written: the writer /
// header-update lock keeps them apart, and the file on disk is a valid,
// shorter Orvo file after every flush.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "orvomake.h"
#include "orvomake/session/file_lock.h"
#include "orvomake/session/frame_coder.h"
#include "tests/session/orvo_read_back.h"
#include "tests/session/session_test_support.h"
#include "tests/support/test_env.h"

namespace {

// What a reader that trusts the frame count would see must be complete.
bool valid_prefix(const std::string& path, uint32_t capacity, uint32_t& frames) {
    const auto f = fwtest::read_orvo(path);
    frames = f.frames;
    if (f.magic != 0x6956524Fu || f.capacity != capacity || f.frames > capacity) return false;
    if (f.index.size() != capacity + 1u || f.packets.size() != f.frames) return false;
    uint32_t previous = 0;
    for (const auto& p : f.packets) {
        if (!p.framing_ok || p.start < previous || p.y.empty()) return false;
        previous = p.end;
    }
    return (f.index[f.frames] & 1u) == 0 && f.index[f.frames] <= f.bytes.size() &&
           f.size_field + 8 <= f.bytes.size();
}

TEST(SessionThreads, FlushFromASecondThreadWhileFramesAreWritten) {
    fwtest::ScratchDir dir;
    struct UseFillCoder {
        fw::BatchCoder previous = fw::SetBatchCoder(fw::FillCoderCompressBatch);
        ~UseFillCoder() { fw::SetBatchCoder(previous); }
    } coder;
    const std::string name = dir.file("t.orv");
    const uint32_t w = 32, h = 32, frames = 3000;
    OrvoMakeSession* s = OrvoMake(name.c_str(), w * 4, w, h, frames, 12, 1000, 25, 1, 0, nullptr, 3, nullptr);
    ASSERT_NE(s, nullptr);
    std::vector<std::vector<uint32_t>> pictures;
    for (int i = 0; i < 8; ++i) pictures.push_back(fwtest::gray_frame(w, h, 9 * i));
    // The first batch refreshes the file; from then on only the second thread
    // updates the header (the frames are far too small for another refresh).
    for (int i = 0; i < 3; ++i) OrvoMakePutVideo(s, 500, 1000, i == 0, pictures[i].data());

    std::atomic<bool> done{false};
    std::atomic<int> flushes{0}, bad{0};
    uint32_t last_seen = 0;
    std::thread flusher([&] {
        auto check = [&] {
            uint32_t seen = 0;
            if (!valid_prefix(name + ".tmp", frames, seen) || seen < last_seen) bad.fetch_add(1);
            last_seen = seen;
        };
        while (!done.load()) {
            if (OrvoMakeFlush(s) == 1) {
                flushes.fetch_add(1);
                check();
            }
        }
        ASSERT_EQ(OrvoMakeFlush(s), 1);  // nothing else is writing now
        check();
    });
    for (uint32_t i = 3; i < frames - 1; ++i) OrvoMakePutVideo(s, 500, 1000, 0, pictures[i % 8].data());
    done.store(true);
    flusher.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(last_seen, frames - 3);  // the last two frames handed over are still in the window
    OrvoMakePutVideo(s, 500, 1000, 0, pictures[0].data());
    ASSERT_GT(OrvoMakeClose(s, 0), 0u);
    uint32_t stored = 0;
    EXPECT_TRUE(valid_prefix(name, frames, stored));
    EXPECT_EQ(stored, frames);
}

TEST(SessionThreads, HeaderUpdateGivesUpWhileAWriterIsActive) {
    fw::FileLock lock;
    fw::WriterLockAcquire(lock);
    bool got = true;
    std::thread updater([&] { got = fw::HeaderLockAcquire(lock); });
    updater.join();
    EXPECT_FALSE(got);
    EXPECT_EQ(lock.updates.load(), 0);  // the pending update was withdrawn
    fw::WriterLockRelease(lock);
    EXPECT_TRUE(fw::HeaderLockAcquire(lock));
    fw::HeaderLockRelease(lock);
}

TEST(SessionThreads, WriterWaitsForAnUpdateInProgress) {
    fw::FileLock lock;
    ASSERT_TRUE(fw::HeaderLockAcquire(lock));
    std::atomic<bool> writer_in{false};
    std::thread writer([&] {
        fw::WriterLockAcquire(lock);
        writer_in.store(true);
        fw::WriterLockRelease(lock);
    });
    // However long the writer has been trying, it cannot be in while the
    // update holds the lock.
    for (int i = 0; i < 20; ++i) {
        std::this_thread::yield();
        EXPECT_FALSE(writer_in.load());
    }
    fw::HeaderLockRelease(lock);
    writer.join();
    EXPECT_TRUE(writer_in.load());
}

// Header updates retried back to back (a caller flushing in a loop) must not
// keep a frame writer out until they stop.
TEST(SessionThreads, UpdatesBackToBackDoNotStarveTheWriter) {
    fw::FileLock lock;
    constexpr int kRounds = 40;
    std::atomic<int> rounds{0};
    std::atomic<bool> writer_waiting{false};
    std::thread hammer([&] {
        for (int i = 0; i < kRounds; ++i) {
            if (fw::HeaderLockAcquire(lock)) {
                if (i == 0) writer_waiting.wait(false);  // hold the first one until the writer is queued
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                fw::HeaderLockRelease(lock);
            }
            rounds.fetch_add(1);
        }
    });
    while (lock.updates.load() == 0) std::this_thread::yield();
    writer_waiting.store(true);
    writer_waiting.notify_one();
    fw::WriterLockAcquire(lock);
    const int entered_at = rounds.load();
    fw::WriterLockRelease(lock);
    hammer.join();
    EXPECT_LT(entered_at, kRounds);
}

}  // namespace
