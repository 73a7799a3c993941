// Arithmetic of the sound interleaving: how many decoded bytes a track carries
// by a given frame and over a whole file. Products are formed in 128 bits so
// that extreme frame rates or frame counts saturate instead of wrapping.
#pragma once

#include <cstdint>

namespace fw {

// Decoded bytes per second of a track: 16-bit samples of every channel.
constexpr uint32_t AudioBytesPerSecond(uint32_t rate, uint32_t channels) { return rate * channels * 2; }

// bytes_per_second * frames * rate_den / rate_num; a rate with a zero
// numerator has no duration, so nothing is due.
inline uint64_t AudioBytesForFrames(uint32_t bytes_per_second, uint64_t frames, uint32_t rate_num,
                                    uint32_t rate_den) {
    if (rate_num == 0) return 0;
    const unsigned __int128 v =
        static_cast<unsigned __int128>(bytes_per_second) * frames * rate_den / rate_num;
    return v > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(v);
}

// Decoded bytes a track must have delivered once the packet of frame k
// (0-based) is written: its audio up to the frame's start plus three
// quarters of a second.
inline uint64_t AudioPacketTarget(uint32_t bytes_per_second, uint32_t three_quarters, uint32_t frame,
                                  uint32_t rate_num, uint32_t rate_den) {
    const uint64_t due = AudioBytesForFrames(bytes_per_second, frame, rate_num, rate_den);
    return due > UINT64_MAX - three_quarters ? UINT64_MAX : due + three_quarters;
}

// Decoded bytes a track produces over a file of `frames` frames, rounded up
// to a multiple of 4.
inline uint64_t AudioTrackTotal(uint32_t bytes_per_second, uint32_t frames, uint32_t rate_num,
                                uint32_t rate_den) {
    const uint64_t total = AudioBytesForFrames(bytes_per_second, frames, rate_num, rate_den);
    return total > UINT64_MAX - 3 ? UINT64_MAX & ~uint64_t{3} : (total + 3) & ~uint64_t{3};
}

}  // namespace fw
