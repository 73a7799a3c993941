// A growing ring of samples under one lock; the device side never allocates.
#include "sound_queue.h"

#include <algorithm>
#include <cstring>

namespace fw::orvoplay {

// Zero channels are treated as 1 so the divisions by channels_ stay defined. The ring starts at
// 65536 samples.
SoundQueue::SoundQueue(uint32_t channels) : channels_(channels ? channels : 1), ring_(1 << 16) {}

void SoundQueue::push(std::span<const int16_t> samples) {
    std::lock_guard lock(mutex_);
    // Samples owed for silence already played are dropped first. If the device starved by 1024
    // samples, a push of 3000 keeps only its last 1976, so each sample keeps its time. A push
    // smaller than the debt is dropped whole.
    const size_t drop = static_cast<size_t>(std::min<uint64_t>(debt_, samples.size()));
    debt_ -= drop;
    samples = samples.subspan(drop);
    // The ring grows to double its size, or to just enough if that is more. The held samples are
    // copied oldest first, so read_ returns to 0 and the copy below stays correct.
    if (count_ + samples.size() > ring_.size()) {
        // Grow and unwrap (only the decoding side gets here).
        std::vector<int16_t> bigger(std::max(ring_.size() * 2, count_ + samples.size()));
        for (size_t i = 0; i < count_; ++i) bigger[i] = ring_[(read_ + i) % ring_.size()];
        ring_.swap(bigger);
        read_ = 0;
    }
    size_t write = (read_ + count_) % ring_.size();
    for (size_t done = 0; done < samples.size();) {
        const size_t piece = std::min(samples.size() - done, ring_.size() - write);
        std::memcpy(&ring_[write], samples.data() + done, piece * sizeof(int16_t));
        done += piece;
        write = (write + piece) % ring_.size();
    }
    count_ += samples.size();
}

// Copies at most count_ samples, in at most two pieces around the wrap, with no allocation on the
// device's thread. The rest of `out` becomes silence. Before finish(), that silence counts as debt
// in samples and as starved sample frames.
void SoundQueue::pull(std::span<int16_t> out) {
    std::lock_guard lock(mutex_);
    const size_t take = std::min(out.size(), count_);
    for (size_t done = 0; done < take;) {
        const size_t piece = std::min(take - done, ring_.size() - read_);
        std::memcpy(out.data() + done, &ring_[read_], piece * sizeof(int16_t));
        done += piece;
        read_ = (read_ + piece) % ring_.size();
    }
    count_ -= take;
    std::fill(out.begin() + static_cast<ptrdiff_t>(take), out.end(), int16_t{0});
    if (take < out.size() && !finished_) {
        const size_t missing = out.size() - take;
        debt_ += missing;
        starved_ += missing / channels_;
    }
}

void SoundQueue::clear() {
    std::lock_guard lock(mutex_);
    // The ring keeps its size, and the starved_ total is kept.
    read_ = count_ = 0;
    debt_ = 0;
    finished_ = false;
}

void SoundQueue::finish() {
    std::lock_guard lock(mutex_);
    finished_ = true;
}

uint64_t SoundQueue::held_frames() const {
    std::lock_guard lock(mutex_);
    // count_ holds whole sample frames, so this division is exact.
    return count_ / channels_;
}

uint64_t SoundQueue::starved_frames() const {
    std::lock_guard lock(mutex_);
    return starved_;
}

}  // namespace fw::orvoplay
