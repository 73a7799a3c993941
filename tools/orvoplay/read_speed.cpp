// The simulated drive: a level that grows at the drive's speed up to the
// buffer's size.
#include "read_speed.h"

#include <algorithm>

namespace fw::orvoplay {

namespace {
int64_t micros_for(uint64_t bytes, uint64_t speed) {
    return static_cast<int64_t>((static_cast<unsigned __int128>(bytes) * 1000000 + speed - 1) / speed);
}
}  // namespace

ReadSpeed::ReadSpeed(uint64_t speed, uint64_t buffer, bool prefill, uint64_t file_bytes, int64_t start)
    : speed_(std::max<uint64_t>(speed, 1)),
      buffer_(std::max<uint64_t>(buffer, 1)),
      time_(start),
      open_ready_(start),
      rest_(file_bytes) {
    if (prefill) {
        level_ = std::min(buffer_, rest_);
        rest_ -= level_;
        time_ = open_ready_ = start + micros_for(level_, speed_);
    }
}

void ReadSpeed::advance(int64_t now) {
    if (now <= time_) return;
    const uint64_t arrived = static_cast<uint64_t>(std::min<unsigned __int128>(
        static_cast<unsigned __int128>(now - time_) * speed_ / 1000000, UINT64_MAX));
    const uint64_t room = buffer_ - level_;
    const uint64_t add = std::min({arrived, room, rest_});
    level_ += add;
    rest_ -= add;
    time_ = now;
}

int64_t ReadSpeed::take(uint64_t bytes, int64_t now) {
    advance(now);
    if (bytes <= level_) {
        level_ -= bytes;
        return std::max(now, time_);
    }
    // The rest comes straight from the drive at its speed (past the buffer
    // when the frame is larger than it).
    const uint64_t missing = bytes - level_;
    level_ = 0;
    rest_ -= std::min(rest_, missing);
    time_ = std::max(now, time_) + micros_for(missing, speed_);
    return time_;
}

}  // namespace fw::orvoplay
