// OrvoMakeFlush on a second thread while frames with sound are written: the
// header update rewrites the track tables the audio packets raise, so both
// stay behind the writer / header-update lock, and after every flush the
// file on disk holds complete audio chunks for every frame it counts.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "orvomake.h"
#include "orvomake/session/frame_coder.h"
#include "tests/session/orvo_read_back.h"
#include "tests/session/sound_test_support.h"
#include "tests/support/test_env.h"

namespace {

uint32_t chord_fill(OrvoMakeSession*, void* user, void* buffer, uint32_t bytes) {
    return static_cast<fwtest::ChordSource*>(user)->fill(buffer, bytes);
}

// Every counted frame's packet has whole audio chunks for both tracks and
// no chunk decodes to more than the table's largest decoded size.
bool sound_prefix_valid(const std::string& path) {
    const auto f = fwtest::read_orvo(path);
    if (f.tracks != 2 || f.frames + 1 > f.index.size()) return false;
    for (const auto& p : fwtest::packet_chunks(f)) {
        if (!p.framing_ok) return false;
        for (uint32_t t = 0; t < 2; ++t) {
            if (fwtest::chunk_decoded(p.chunks[t]) > f.max_decoded[t]) return false;
        }
    }
    return true;
}

TEST(SessionSoundThreads, FlushWhileSoundIsWritten) {
    fwtest::ScratchDir dir;
    struct UseFillCoder {
        fw::BatchCoder previous = fw::SetBatchCoder(fw::FillCoderCompressBatch);
        ~UseFillCoder() { fw::SetBatchCoder(previous); }
    } coder;
    const std::string name = dir.file("s.orv");
    const uint32_t frames = 150;
    fwtest::ChordSource a{22050, 1}, b{11025, 2};
    const OrvoMakeTrack tracks[2] = {{1, 22050, 16, 1, 4, &a, chord_fill},
                                     {2, 11025, 8, 2, 104, &b, chord_fill}};
    OrvoMakeSession* s = OrvoMake(name.c_str(), 64, 16, 16, frames, 10, 0, 25, 1, 2, tracks, 3, nullptr);
    ASSERT_NE(s, nullptr);
    const std::vector<uint32_t> pixels(256, 0xFF707070u);
    for (int i = 0; i < 3; ++i) OrvoMakePutVideo(s, 200, 400, i == 0, pixels.data());

    std::atomic<bool> done{false};
    std::atomic<int> flushes{0}, bad{0};
    std::thread flusher([&] {
        while (!done.load()) {
            if (OrvoMakeFlush(s) == 1) {
                flushes.fetch_add(1);
                if (!sound_prefix_valid(name + ".tmp")) bad.fetch_add(1);
            }
        }
    });
    for (uint32_t i = 3; i < frames; ++i) OrvoMakePutVideo(s, 200, 400, 0, pixels.data());
    done.store(true);
    flusher.join();
    ASSERT_GT(OrvoMakeClose(s, 0), 0u);
    EXPECT_GT(flushes.load(), 0);
    EXPECT_EQ(bad.load(), 0);
    EXPECT_TRUE(sound_prefix_valid(name));
    EXPECT_EQ(fwtest::decode_track(name, 0).bytes.size(), 44100u * 6);
    EXPECT_EQ(fwtest::decode_track(name, 1).bytes.size(), 44100u * 6 / 2);
}

}  // namespace
