// A slow drive, simulated: bytes arrive at a fixed rate into a read-ahead
// buffer of fixed size, which stops filling while it is full; the decoder
// takes each frame's stored bytes out of it and waits for those not there yet.
#pragma once

#include <cstdint>

namespace fw::orvoplay {

class ReadSpeed {
public:
    // `speed` bytes per second (at least 1), `buffer` bytes of read-ahead.
    // With `prefill` the buffer starts full, which the open waits for:
    // ready_at_open() gives when that is.
    ReadSpeed(uint64_t speed, uint64_t buffer, bool prefill, uint64_t file_bytes, int64_t start);

    int64_t ready_at_open() const { return open_ready_; }
    // Takes `bytes` at time `now` (microseconds); returns when they are all
    // there (now, or later when the decoder has to wait).
    int64_t take(uint64_t bytes, int64_t now);

private:
    void advance(int64_t now);

    uint64_t speed_, buffer_;
    uint64_t level_ = 0;
    int64_t time_ = 0;  // time of level_
    int64_t open_ready_ = 0;
    uint64_t rest_ = 0;  // bytes the drive has still to deliver over the file
};

}  // namespace fw::orvoplay
