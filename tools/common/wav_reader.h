// Reading PCM sound from RIFF WAVE files: 8- or 16-bit samples, one or two
// channels, any rate from 1 to 65535 Hz. The chunk walk trusts nothing in the
// file: every size is checked against the file's real length, odd chunks are
// padded, a data chunk that claims more than the file holds is cut to what is
// there, and no size read from the file ever decides an allocation.
#pragma once

#include <cstdint>
#include <string>

#include "pcm_source.h"

namespace fw::tools {

struct WavFormat {
    uint32_t rate = 0;
    uint32_t channels = 0;     // 1 or 2
    uint32_t bits = 0;         // 8 (unsigned samples) or 16 (signed)
    uint32_t frame_bytes = 0;  // channels * bits / 8
    uint64_t data_offset = 0;  // file offset of the first sample
    uint64_t data_bytes = 0;   // whole sample frames present in the file
};

enum class WavStatus { kOk, kCannotOpen, kNotWave, kUnsupported, kNoData };

// Why a file was refused, for the user.
const char* WavStatusText(WavStatus status);

// Reads the format of a WAVE file through `read(offset, buffer, size)`, which
// returns the bytes it could read there (fewer at the end of the file).
template <typename ReadAt>
WavStatus WavParse(ReadAt&& read, uint64_t file_size, WavFormat& out);

// A WAVE file opened for reading its samples as 16-bit values.
class WavReader final : public PcmSource {
public:
    WavReader() = default;
    WavReader(const WavReader&) = delete;
    WavReader& operator=(const WavReader&) = delete;
    ~WavReader() override;

    WavStatus open(const std::string& path);
    const WavFormat& format() const { return format_; }
    PcmFormat pcm_format() const override { return {format_.rate, format_.channels, format_.bits}; }

    // Restricts reading to the part from start_ms on, and up to end_ms when
    // end_ms >= start_ms (end_ms < 0: to the end). Positions are cut to whole
    // sample frames. Rewinds.
    void select(int64_t start_ms, int64_t end_ms);
    // Sample frames in the selection.
    uint64_t frames() const override {
        return format_.frame_bytes ? (end_ - begin_) / format_.frame_bytes : 0;
    }

    // Reads up to `count` sample frames as 16-bit values (8-bit samples become
    // (byte - 128) * 256), channels interleaved as stored. Returns the frames
    // read: fewer only at the end of the selection or after a read error.
    uint32_t read(int16_t* out, uint32_t count) override;
    void rewind() override { pos_ = begin_; }
    bool failed() const override { return failed_; }

private:
    int fd_ = -1;
    WavFormat format_{};
    uint64_t begin_ = 0, end_ = 0, pos_ = 0;  // file offsets of the selection
    bool failed_ = false;
};

}  // namespace fw::tools

#include "wav_reader.inl"
