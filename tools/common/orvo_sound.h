// A sound track of an Orvo movie as a PCM source for the tools: the track's
// packets are decoded frame by frame through the kvtutil reader. Its length
// is the movie's duration at the track's rate; a start is reached by
// decoding and discarding.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kvt_reader.h"
#include "pcm_source.h"

namespace fw::tools {

class OrvoSoundReader final : public PcmSource {
public:
    OrvoSoundReader() = default;
    OrvoSoundReader(const OrvoSoundReader&) = delete;
    OrvoSoundReader& operator=(const OrvoSoundReader&) = delete;
    ~OrvoSoundReader() override;

    // Opens track `index` (0 = the first) of the movie at byte `offset` of
    // `path`. Returns an empty text, or why it could not: the reader's reason
    // when the file is no Orvo movie (saying it is damaged when it starts like
    // one), which tracks there are when the movie lacks track `index`, "No
    // sound found in the Orvo file." when it has no track or the track cannot
    // be decoded, "Out of memory." when the track's packet buffer cannot be had.
    std::string open(const std::string& path, uint64_t offset, uint32_t index);
    // Whether the last open failed because the file is not an Orvo movie.
    bool not_orvo() const { return not_orvo_; }

    // The part from start_ms on, up to end_ms when end_ms >= start_ms
    // (end_ms < 0: to the end). Rewinds.
    void select(int64_t start_ms, int64_t end_ms);
    // Milliseconds from the movie's start to the start of frame `frames`.
    int64_t movie_ms(uint64_t frames) const;

    PcmFormat pcm_format() const override { return format_; }
    uint64_t frames() const override { return length_; }
    uint32_t read(int16_t* out, uint32_t count) override;
    void rewind() override;
    bool failed() const override { return failed_; }

private:
    bool decode_next_packet();
    void close_all();

    int fd_ = -1;
    OrvoReader* reader_ = nullptr;
    OrvoAudioTrack* track_ = nullptr;
    uint32_t index_ = 0;
    PcmFormat format_{};
    std::unique_ptr<uint8_t[]> packet_;  // decoded bytes of the current frame
    uint32_t held_ = 0, used_ = 0;       // bytes in packet_ and bytes taken
    uint32_t next_frame_ = 0;            // frames whose sound has been decoded
    uint64_t total_ = 0;                 // sample frames over the movie's duration
    uint64_t skip_ = 0, length_ = 0;     // the selection, in sample frames
    uint64_t to_skip_ = 0, left_ = 0;    // what is still to discard and to deliver
    bool failed_ = false;
    bool not_orvo_ = false;
};

}  // namespace fw::tools
