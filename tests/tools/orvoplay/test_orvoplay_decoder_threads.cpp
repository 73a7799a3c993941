// The decoding thread against a consumer on another thread: every frame
// arrives once and in order, with its sound in the queue, across restarts at
// other frames, and stopping at any moment leaves nothing running.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "tools/orvoplay/decoder.h"

namespace {

using namespace fw::orvoplay;

// Pictures and sound that carry their frame number.
class CountingMovie final : public Movie {
public:
    explicit CountingMovie(uint32_t frames) {
        info_.width = 4, info_.height = 2, info_.frames = frames;
        info_.rate_num = 25, info_.rate_den = 1;
        info_.sound = {1000, 1};
    }
    const MovieInfo& info() const override { return info_; }
    uint32_t position() const override { return next_; }
    uint64_t stored_bytes(uint32_t) const override { return 10; }
    bool next(uint8_t* picture, std::vector<int16_t>& sound) override {
        if (picture) std::memcpy(picture, &next_, 4);
        sound.insert(sound.end(), 40, static_cast<int16_t>(next_));
        ++next_;
        return true;
    }
    bool seek(uint32_t frame, std::vector<int16_t>& sound) override {
        sound.clear();
        next_ = frame;
        return true;
    }

private:
    MovieInfo info_;
    uint32_t next_ = 0;
};

uint32_t frame_of(const DecodedFrame& f) {
    uint32_t v = 0;
    std::memcpy(&v, f.pixels.data(), 4);
    return v;
}

TEST(OrvoplayDecoderThreads, FramesArriveInOrderAcrossRestarts) {
    CountingMovie movie(300);
    SoundQueue sound(1);
    DecoderSettings s;
    s.queue_frames = 3;
    s.sound = &sound;
    s.rate_num = 25;
    Decoder decoder(movie, std::move(s));
    for (const uint32_t from : {0u, 250u, 17u, 299u}) {
        SCOPED_TRACE(from);
        ASSERT_TRUE(decoder.start(from));
        uint32_t expect = from;
        std::vector<int16_t> pulled(40);
        while (!decoder.finished()) {
            DecodedFrame* f = decoder.front(100000);
            if (!f) continue;
            ASSERT_TRUE(f->has_picture);
            EXPECT_EQ(f->index, expect);
            EXPECT_EQ(frame_of(*f), expect);
            decoder.pop();
            sound.pull(pulled);  // the device side, here on the consumer's thread
            EXPECT_EQ(pulled[0], static_cast<int16_t>(expect));
            ++expect;
        }
        EXPECT_EQ(expect, 300u);
        EXPECT_EQ(decoder.error(), "");
    }
}

TEST(OrvoplayDecoderThreads, StoppingWhileTheQueueIsFullOrEmpty) {
    CountingMovie movie(100000);
    DecoderSettings s;
    s.queue_frames = 2;
    s.rate_num = 25;
    Decoder decoder(movie, std::move(s));
    for (int round = 0; round < 20; ++round) {
        ASSERT_TRUE(decoder.start(static_cast<uint32_t>(round * 1000)));
        if (round % 2) {
            if (decoder.front(1000)) decoder.pop();
        } else {
            std::this_thread::yield();
        }
        decoder.stop();
    }
    SUCCEED();  // no hang, no race (the thread sanitizer job runs this file)
}

}  // namespace
