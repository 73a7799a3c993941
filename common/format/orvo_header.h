// The one validated reading of an Orvo file's header and frame index, used by
// the reader, the mixer and (through the reader) kvtinfo. It reads nothing
// itself: callers hand it the bytes they read and the number of bytes the
// file holds, and act on what it finds.
//
// Thread safety: pure functions over the caller's data.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/format/orvo_format.h"

namespace fw {

// What a header says, and what is wrong with it. A header with problems is
// still filled in: the reader and the mixer refuse different things with
// different texts.
struct OrvoHeader {
    uint32_t words[kOrvoHeaderWords] = {};  // as stored (magic word included)
    uint32_t problems = 0;                  // OrvoHeaderProblem bits

    uint8_t revision() const { return static_cast<uint8_t>(words[kOrvoHdrMagic] >> 24); }
    uint32_t stored_size() const { return words[kOrvoHdrSize]; }
    uint64_t file_size() const { return uint64_t{words[kOrvoHdrSize]} + 8; }  // as the header claims it
    uint32_t frames() const { return words[kOrvoHdrFrames]; }
    uint32_t largest_packet() const { return words[kOrvoHdrLargest]; }
    uint32_t capacity() const { return words[kOrvoHdrCapacity]; }
    uint32_t width() const { return words[kOrvoHdrWidth]; }
    uint32_t height() const { return words[kOrvoHdrHeight]; }
    uint32_t rate_num() const { return words[kOrvoHdrRateNum]; }
    uint32_t rate_den() const { return words[kOrvoHdrRateDen]; }
    uint32_t video_flags() const { return words[kOrvoHdrFlags]; }
    uint32_t tracks() const { return words[kOrvoHdrTracks]; }
    uint64_t index_offset() const { return OrvoIndexOffset(tracks()); }
    uint64_t first_packet() const { return OrvoFirstPacketOffset(tracks(), capacity()); }
};

enum OrvoHeaderProblem : uint32_t {
    kOrvoTablesOutside = 1u << 0,        // the track tables and the index run past the bytes the file holds
    kOrvoMoreFramesThanIndex = 1u << 1,  // frames > capacity
    kOrvoBadPicture = 1u << 2,           // a side of 0 or above kOrvoMaxPictureSide
    kOrvoBeyond32Bits = 1u << 3,         // the first packet lies beyond the reach of 32-bit offsets
};

// Reads the header from the first `size` bytes of a movie that holds
// `available` bytes in all. False when it is no Orvo header at all (too short,
// or a magic word of no accepted revision); otherwise fills `out`, problems
// included.
[[nodiscard]] bool OrvoReadHeader(const uint8_t* bytes, size_t size, uint64_t available, OrvoHeader& out);

// Whether a frame index (little-endian words already converted) can be read
// as packets: the packet offsets of entries 0 .. frames (key bits removed)
// never run backwards, starting from `from`, and none lies past `limit`.
[[nodiscard]] bool OrvoIndexSound(const uint32_t* index, uint32_t frames, uint64_t from, uint64_t limit);

// The little-endian words at `bytes`, in place (for tables read as bytes).
void OrvoWordsFromFile(uint32_t* words, size_t count);
inline uint32_t OrvoGet32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace fw
