// The audio compressor: turns a sound feed into compressed chunks, one chunk
// per put, with the transform codec, the delta coding with Huffman codes, or
// uncompressed samples, after leading silence and within a wanted length that
// the feed may loop to fill and the whole sequence may repeat.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "common/audio/encoder.h"
#include "kvt_file.h"
#include "kvt_huff.h"

namespace fw {

// Where the compressor's samples come from: PCM in the feed's (output)
// format, delivered in order from a selection that can be restarted.
class SoundFeed {
public:
    virtual ~SoundFeed() = default;
    virtual uint32_t rate() const = 0;
    virtual uint32_t bits() const = 0;      // 8 (unsigned) or 16
    virtual uint32_t channels() const = 0;  // 1 or 2
    // Bytes still to come before the end of the selection.
    virtual uint64_t bytes_left() const = 0;
    // Writes up to count bytes (whole sample frames); 0 at the end.
    virtual uint32_t get(uint8_t* dest, uint32_t count) = 0;
    virtual void reset() = 0;
    uint32_t frame_bytes() const { return channels() * (bits() == 16 ? 2 : 1); }
};

struct CompressorSettings {
    uint32_t level = 104;       // 0-99 delta coding, 100-199 transform DCT, 200 and above RDFT
    bool loop = false;          // restart the feed when it ends before the wanted length
    bool repeat = false;        // after the wanted length, start again with the silence
    uint32_t silence_ms = 0;    // leading silence
    uint32_t length_ms = 0;     // wanted length, 0 = the whole feed
    bool uncompressed = false;  // write samples as they are
};

// The compressor record: the feed, the coder in use, the shaping of the
// sound (silence, wanted length, loop, repeat) and the chunk statistics.
struct CSFileRecord {
    std::unique_ptr<SoundFeed> source;
    AudioEncoderPtr transform;
    uint32_t quality = 0;
    uint32_t uncompressed = 0;
    uint32_t fill_pattern = 0;
    uint64_t silence_left = 0, silence_total = 0;
    uint64_t length_left = 0, length_total = 0;
    uint32_t delta_mask = 0;
    uint32_t error_limit = 0;
    bool loop = false;
    bool repeat = false;
    KVTFile* output = nullptr;
    std::array<HuffCoder*, 4> huffman{};
    uint32_t chunk_decoded = 0;
    uint32_t chunk_size = 0;
    uint64_t total_decoded = 0;
    uint64_t total_chunk_bytes = 0;
};

// Null when memory runs out (the feed is then released).
CSFileRecord* compressor_open(std::unique_ptr<SoundFeed> feed, const CompressorSettings& settings);
void compressor_set_output(CSFileRecord& c, KVTFile* output);
// Writes one chunk covering the next `bytes` decoded bytes (nothing when the
// feed has nothing left).
void compressor_put(CSFileRecord& c, uint32_t bytes);
void compressor_close(CSFileRecord* c);

}  // namespace fw
