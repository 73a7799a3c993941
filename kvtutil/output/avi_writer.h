// Our RIFF AVI writer: one video stream (uncompressed 8- or 24-bit DIB
// frames or Motion JPEG) and an optional PCM sound stream, chunks written in
// the order they are handed over. The first RIFF "AVI " segment carries an
// idx1 index; every segment carries OpenDML standard indexes (ix00, ix01)
// that the super indexes of the stream headers point at, so movies larger
// than one RIFF segment (1 GiB) stay readable.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "output_file.h"

namespace fw::output {

struct AviVideoFormat {
    uint32_t width = 0, height = 0;
    uint32_t bits = 24;  // 8 or 24
    bool mjpeg = false;
    uint32_t rate_num = 1, rate_den = 1;
    uint32_t frame_bytes = 0;  // size of an uncompressed frame (suggested buffer size)
};

struct PcmFormat {
    uint32_t rate = 0, bits = 0, channels = 0;
    uint32_t block_align() const { return bits * channels / 8; }
    uint32_t bytes_per_second() const { return rate * block_align(); }
};

// One chunk in the movie data, for the indexes.
struct AviIndexEntry {
    uint32_t fourcc;
    uint64_t data_offset;  // file offset of the chunk data (after its 8-byte header)
    uint32_t size;
    uint32_t flags;  // idx1 flags: 0x10 key frame, 0x100 no time (palette change)
};

class AviWriter {
public:
    // RIFF segments stay below this size (tests pass a smaller one).
    static constexpr uint64_t kRiffLimit = uint64_t{1} << 30;
    static constexpr uint32_t kMaxSegments = 256;

    bool create(const std::string& name, const AviVideoFormat& video, uint64_t riff_limit = kRiffLimit);
    // The first palette (256 R, G, B) of 8-bit movies, for the stream format.
    void set_palette(std::span<const uint8_t, 768> palette);
    // Appends a video frame; a changed palette of an 8-bit movie is written
    // as a palette-change chunk before it.
    bool put_frame(std::span<const uint8_t> data, std::span<const uint8_t, 768> palette);
    bool put_frame(std::span<const uint8_t> data);
    void add_sound(const PcmFormat& format, uint32_t initial_samples);
    bool has_sound() const { return sound_.has_value(); }
    bool put_sound(std::span<const uint8_t> data);
    // Completes the indexes and headers and moves the file into place.
    bool finish();
    uint64_t size() const { return file_.size(); }
    uint32_t segments() const { return static_cast<uint32_t>(segments_.size()); }

private:
    struct Stream {
        uint32_t fourcc;  // chunk id of its data
        uint32_t ticks_per_chunk_unit;
        std::vector<AviIndexEntry> pending;  // chunks of the open segment
        struct Super {
            uint64_t offset;
            uint32_t size, duration;
        };
        std::vector<Super> super;  // one standard index per segment
        uint64_t length = 0;       // frames, or sound blocks
        uint32_t largest = 0;
    };
    struct Sound {
        PcmFormat format;
        uint32_t initial_samples;
    };
    struct Segment {
        uint64_t riff_offset, movi_offset;
    };

    bool write_chunk(Stream& stream, uint32_t fourcc, std::span<const uint8_t> data, uint32_t flags,
                     uint64_t duration, bool indexed);
    bool begin_segment();
    bool end_segment();
    uint64_t segment_overhead(uint64_t extra_entries) const;
    bool write_standard_index(Stream& stream, uint32_t ix_fourcc);
    bool write_headers();
    std::vector<uint8_t> header_list() const;

    OutputFile file_;
    AviVideoFormat video_;
    uint64_t riff_limit_ = kRiffLimit;
    Stream video_stream_{};
    Stream sound_stream_{};
    std::optional<Sound> sound_;
    std::array<uint8_t, 768> first_palette_{};
    std::array<uint8_t, 768> palette_{};
    bool palette_set_ = false;
    bool palette_changes_ = false;
    std::vector<Segment> segments_;
    std::vector<AviIndexEntry> idx1_;  // chunks of the first segment
    uint64_t first_segment_frames_ = 0;
    bool failed_ = false;
};

// RIFF helpers shared by the writer and its indexes.
constexpr uint32_t fourcc(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}
void put_u16(std::vector<uint8_t>& out, uint32_t v);
void put_u32(std::vector<uint8_t>& out, uint32_t v);
void put_u64(std::vector<uint8_t>& out, uint64_t v);

// Index chunks: idx1 (offsets from the "movi" word of the first segment) and
// an OpenDML standard index of one stream's chunks in one segment.
std::vector<uint8_t> build_idx1(std::span<const AviIndexEntry> entries, uint64_t movi_fourcc_offset);
std::vector<uint8_t> build_standard_index(uint32_t ix_fourcc, uint32_t chunk_fourcc,
                                          std::span<const AviIndexEntry> entries);
// The super index of a stream ("indx"), always sized for kMaxSegments entries.
struct SuperIndexEntry {
    uint64_t offset;
    uint32_t size, duration;
};
std::vector<uint8_t> build_super_index(uint32_t chunk_fourcc, std::span<const SuperIndexEntry> entries,
                                       uint32_t capacity);

}  // namespace fw::output
