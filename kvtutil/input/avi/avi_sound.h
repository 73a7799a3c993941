// The sound of an AVI movie as PCM: a sound stream (PCM, or MP3 and MP2
// through the mpg123 adapter) read by sample frame, in order from any
// position. Used by the sound sources.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace fw::avi {

// Delivered samples: 8-bit unsigned or 16-bit signed little-endian, channels
// interleaved, at most two channels (the first two of a stream with more).
struct SoundFormat {
    uint32_t rate = 0;      // sample frames per second
    uint32_t bits = 0;      // 8 or 16
    uint32_t channels = 0;  // 1 or 2
    uint32_t frame_bytes() const { return bits / 8 * channels; }
};

class AviSound {
public:
    // The track-th sound stream of the file (0 and 1: the first). Null when
    // the file is no AVI, has no such stream, its coding is not one we
    // decode, or the file is damaged.
    static std::unique_ptr<AviSound> open(const std::string& name, uint32_t track);
    virtual ~AviSound() = default;

    virtual const SoundFormat& format() const = 0;
    // Sample frames of the whole stream as delivered.
    virtual uint64_t sample_frames() const = 0;
    // The movie's video frames per second (0 and 0 without a video stream).
    virtual uint32_t frame_rate_num() const = 0;
    virtual uint32_t frame_rate_den() const = 0;

    // The next read starts at this sample frame (clamped to the end).
    virtual void seek(uint64_t sample_frame) = 0;
    // Fills `out` with whole sample frames from the read position on and
    // returns the bytes written: fewer than asked only at the end of the
    // stream. A chunk that cannot be read or decoded is left out and counted
    // in errors().
    virtual size_t read(std::span<uint8_t> out) = 0;
    virtual uint32_t errors() const = 0;
};

}  // namespace fw::avi
