// Several threads at once opening, decoding and closing Orvo movies (pictures
// and sound), and making them: nothing is shared between opens, so every thread
// gets exactly what a lone thread gets, and each thread keeps its own last
// error. Run under ThreadSanitizer (the file name ends in _threads).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "kvt_reader.h"
#include "orvomake.h"
#include "tests/frame/synthetic_clip.h"
#include "tests/support/test_env.h"

namespace {

constexpr uint32_t kWidth = 48, kHeight = 32, kFrames = 4;
constexpr int kThreads = 4;

// 64-bit FNV-1a. Passing the previous result as h folds several buffers into one running hash.
uint64_t fnv1a(const void* data, size_t n, uint64_t h = 14695981039346656037ull) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
    return h;
}

struct Tone {
    uint32_t position = 0;
};

// Writes bytes/2 signed 16-bit sine samples at amplitude 8000. Tone::position persists across
// calls, so successive chunks continue the same wave. The return value rounds bytes down to even:
// a request of 7 fills 3 samples and returns 6.
uint32_t tone_fill(OrvoMakeSession*, void* user, void* buffer, uint32_t bytes) {
    auto& t = *static_cast<Tone*>(user);
    auto* out = static_cast<int16_t*>(buffer);
    for (uint32_t i = 0; i < bytes / 2; ++i, ++t.position)
        out[i] = static_cast<int16_t>(8000.0 * std::sin(0.05 * t.position));
    return bytes & ~1u;
}

// Makes a small movie with one sound track; returns its bytes.
std::vector<char> make_movie(const std::string& path, uint32_t option) {
    // A fresh Tone per call starts every movie's sound at position 0, so sessions run alone or on
    // different threads write identical bytes.
    Tone tone;
    const OrvoMakeTrack track{7, 11025, 16, 1, 40, &tone, tone_fill};
    OrvoMakeSession* s =
        OrvoMake(path.c_str(), kWidth * 4, kWidth, kHeight, kFrames, 0, option, 25, 1, 1, &track, 2, nullptr);
    if (!s) return {};
    for (uint32_t f = 0; f < kFrames; ++f) {
        const std::vector<uint32_t> px = fwtest::synthetic_frame(kWidth, kHeight, f, kFrames);
        // f == 0 is true only for the first picture, so only frame 1 is passed as the first frame
        // of the clip.
        OrvoMakePutVideo(s, 1500, 4500, f == 0, px.data());
    }
    // A failed close, like a failed OrvoMake, yields an empty vector, which every caller treats as
    // failure.
    if (OrvoMakeClose(s, 0) == 0) return {};
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Opens, decodes every picture and the sound, and closes; a hash of all of it,
// or 0 when anything failed.
uint64_t decode_all(const std::string& path) {
    // Track selection is reset before every open in this file, on whichever thread does the
    // opening.
    OrvoReaderSelectTracks(0, nullptr);
    OrvoReader* r = OrvoReaderOpen(path.c_str(), 0x8104000);
    if (!r) return 0;
    // The frame count is hashed first, so a reader that reports a different length changes the
    // result.
    uint64_t h = fnv1a(&r->frames, sizeof r->frames);
    OrvoAudioTrack* track = OrvoAudioTrackOpen(r, 0);
    // The sound buffer stays empty when the track fails to open; ok is then false and the loop
    // never runs.
    std::vector<uint8_t> sound(track ? track->buffer_size : 0);
    std::vector<uint32_t> pixels(size_t{r->width} * r->height);
    bool ok = track != nullptr;
    for (uint32_t f = 1; f <= r->frames && ok; ++f) {
        // Each frame is reached by an explicit seek instead of by stepping, which also exercises
        // seeking in every concurrent run.
        OrvoReaderSeek(r, f, 0);
        ok = OrvoReaderDecodeFrame(r) == 0;
        OrvoReaderBlit(r, pixels.data(), static_cast<int32_t>(r->width * 4), r->height, 0, 0, 0);
        h = fnv1a(pixels.data(), pixels.size() * 4, h);
        const uint32_t got = OrvoAudioTrackDecode(track, sound.data());
        // Only the bytes the decode reports are hashed, so the unused tail of the buffer never
        // affects the result.
        h = fnv1a(sound.data(), got, h);
    }
    OrvoAudioTrackClose(track);
    OrvoReaderClose(r);
    return ok ? h : 0;
}

TEST(OrvoOpenThreads, OpenDecodeCloseFromSeveralThreadsAtOnce) {
    fwtest::ScratchDir dir;
    const std::string movies[2] = {dir.file("colour.orv"), dir.file("alpha.orv")};
    ASSERT_FALSE(make_movie(movies[0], 0).empty());
    ASSERT_FALSE(make_movie(movies[1], 1000).empty());
    // Reference hashes come from decoding each movie alone on this thread before any worker thread
    // starts.
    const uint64_t expected[2] = {decode_all(movies[0]), decode_all(movies[1])};
    ASSERT_NE(expected[0], 0u);
    ASSERT_NE(expected[1], 0u);

    // Each thread writes only its own six slots, and the results are read only after join, so got
    // needs no lock.
    std::vector<uint64_t> got(kThreads * 6);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // (t + i) % 2 starts neighbouring threads on different movies, so both files are
            // decoded concurrently throughout.
            for (int i = 0; i < 6; ++i) got[t * 6 + i] = decode_all(movies[(t + i) % 2]);
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(got[t * 6 + i], expected[(t + i) % 2]) << "thread " << t << " run " << i;
}

TEST(OrvoOpenThreads, EachThreadKeepsItsOwnLastError) {
    fwtest::ScratchDir dir;
    const std::string good = dir.file("good.orv");
    ASSERT_FALSE(make_movie(good, 0).empty());
    const std::string not_orvo = dir.file("text.orv");
    std::ofstream(not_orvo) << "not a movie at all, but long enough for a header......";
    const std::string missing = dir.file("missing.orv");

    struct Case {
        const std::string* path;
        const char* error;
    };
    // An empty expected message marks the case where the open must succeed and the last error must
    // be empty.
    const Case cases[] = {{&good, ""}, {&not_orvo, "Not a Orvo file."}, {&missing, "Error opening file."}};
    std::vector<int> wrong(kThreads * 3, 0);
    std::vector<std::thread> threads;
    // Twelve threads, four per case, each open their path 20 times, so successes and both kinds of
    // failure interleave.
    for (int t = 0; t < kThreads * 3; ++t) {
        threads.emplace_back([&, t] {
            const Case& c = cases[t % 3];
            for (int i = 0; i < 20; ++i) {
                OrvoReaderSelectTracks(0, nullptr);
                OrvoReader* r = OrvoReaderOpen(c.path->c_str(), 0x8104000 | ORVO_READER_NO_PREFILL);
                // A run counts as wrong if the open's outcome disagrees with the case, or if this
                // thread's last error is not exactly the expected message.
                if ((r != nullptr) != (c.error[0] == '\0') || std::string(OrvoReaderLastError()) != c.error)
                    ++wrong[t];
                // r may be null here; closing a null reader is ignored.
                OrvoReaderClose(r);
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads * 3; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

TEST(OrvoOpenThreads, SessionsOnSeveralThreadsMakeTheSameBytes) {
    fwtest::ScratchDir dir;
    // Output of one session made alone; the four concurrent sessions, each writing to its own
    // file, must produce the same bytes.
    const std::vector<char> alone = make_movie(dir.file("alone.orv"), 1000);
    ASSERT_FALSE(alone.empty());
    std::vector<std::vector<char>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&, t] { made[t] = make_movie(dir.file("made" + std::to_string(t) + ".orv"), 1000); });
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_TRUE(made[t] == alone) << "thread " << t;
}

}  // namespace
