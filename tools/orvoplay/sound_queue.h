// Decoded sound on its way from the decoding thread to the sound device.
//
// The device must never wait, so when the queue runs dry it plays silence and
// the movie time runs on; the queue then drops as many samples of what comes
// next, which keeps every later sample at its own time.
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

namespace fw::orvoplay {

class SoundQueue {
public:
    explicit SoundQueue(uint32_t channels = 1);

    // Adds interleaved samples (whole sample frames).
    void push(std::span<const int16_t> samples);
    // Fills `out` (interleaved, whole sample frames) for the device; silence
    // where the queue has nothing.
    void pull(std::span<int16_t> out);
    void clear();
    // All the sound has been pushed: from now on silence is the end of the
    // sound, not a gap.
    void finish();

    uint64_t held_frames() const;
    // Sample frames of silence played because the queue was empty.
    uint64_t starved_frames() const;

private:
    uint32_t channels_;
    mutable std::mutex mutex_;
    std::vector<int16_t> ring_;
    size_t read_ = 0, count_ = 0;  // in samples
    uint64_t debt_ = 0;            // samples to drop from what comes next
    uint64_t starved_ = 0;         // sample frames
    bool finished_ = false;
};

}  // namespace fw::orvoplay
