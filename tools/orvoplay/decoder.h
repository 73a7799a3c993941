// Decoding ahead of the display: a thread reads the movie's frames into a
// small queue of pictures and hands their sound to the sound queue, so the
// display never waits for a frame that could have been decoded earlier.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "clock.h"
#include "movie.h"
#include "read_speed.h"
#include "sound_queue.h"

namespace fw::orvoplay {

struct DecodedFrame {
    uint32_t index = 0;           // 0-based frame of the movie
    bool has_picture = false;     // false: left out because it is late anyway
    std::vector<uint8_t> pixels;  // width * height * 4 bytes
};

struct DecoderSettings {
    uint32_t queue_frames = 4;
    bool threaded = true;  // false: decode on the caller's thread
    bool no_skip = false;
    const MediaClock* clock = nullptr;    // null: every picture is needed
    uint32_t rate_num = 0, rate_den = 1;  // the pace the frames are due at
    SoundQueue* sound = nullptr;          // null: the sound is not played
    std::optional<ReadSpeed> read_speed;
};

class Decoder {
public:
    Decoder(Movie& movie, DecoderSettings settings);
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // Starts decoding at `frame` (seeking there first when the movie is
    // elsewhere). False when the seek failed; error() says why.
    bool start(uint32_t frame);
    void stop();

    // The next decoded frame, waiting at most `wait_micros` for it; null
    // when none is ready (see finished()).
    DecodedFrame* front(int64_t wait_micros);
    // Gives the front frame's buffer back.
    void pop();
    // Every frame was decoded and taken, or decoding failed.
    bool finished() const;
    // Why decoding stopped early (empty when it did not).
    std::string error() const;
    uint64_t pictures_left_out() const;

private:
    void run();
    // Decodes the next frame into the queue; false at the end or on failure.
    bool decode_one(std::unique_lock<std::mutex>& lock);
    int64_t due(uint32_t frame) const;

    Movie& movie_;
    DecoderSettings settings_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<DecodedFrame> ready_;
    std::vector<std::vector<uint8_t>> spare_;
    std::vector<int16_t> sound_;
    std::thread thread_;
    bool stop_ = false;
    bool ended_ = false;
    std::string error_;
    uint64_t left_out_ = 0;
};

}  // namespace fw::orvoplay
