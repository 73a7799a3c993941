// The mixer's view of its input movie: header, track tables and frame index,
// checked against the file before anything is read through them, and frame
// packets read by offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/format/orvo_header.h"

namespace fw {

struct MixInput {
    int fd = -1;
    uint64_t base = 0;                                // file offset of the movie's first byte
    uint64_t available = 0;                           // bytes from base to the end of the file
    OrvoHeader header;                                // as read, through the one header check
    std::vector<uint32_t> max_decoded, formats, ids;  // one entry per track
    std::vector<uint32_t> index;                      // capacity + 1 entries
    uint32_t largest_packet = 0;                      // largest packet the index describes

    MixInput() = default;
    MixInput(const MixInput&) = delete;
    MixInput& operator=(const MixInput&) = delete;
    ~MixInput() { Close(); }
    void Close();

    uint32_t frames() const { return header.frames(); }
    uint32_t tracks() const { return header.tracks(); }
    uint64_t packet_offset(uint32_t k) const { return index[k] & ~kOrvoKeyBit; }
    uint32_t packet_size(uint32_t k) const {
        return static_cast<uint32_t>(packet_offset(k + 1) - packet_offset(k));
    }
    bool key(uint32_t k) const { return index[k] & kOrvoKeyBit; }
};

enum class MixInputStatus { kOk, kCannotOpen, kNotOrvo, kDamaged };

// Opens the movie at byte `offset` of `name`. kNotOrvo: no header with an
// accepted magic ("ORV" and 'f', 'g', 'h' or 'i'). kDamaged: tables or index do
// not fit the file, more frames than the index holds, or packet offsets that
// run backwards or past the end of the file.
[[nodiscard]] MixInputStatus MixInputOpen(MixInput& in, const char* name, uint64_t offset);

// Reads packet k whole into `out` (at least packet_size(k) bytes).
[[nodiscard]] bool MixInputReadPacket(const MixInput& in, uint32_t k, std::span<uint8_t> out);

// The audio chunks of a packet: chunk i is [L][L bytes] for input track i;
// `rest` is what follows them (the video part). False when a chunk runs past
// the packet.
[[nodiscard]] bool MixSplitPacket(std::span<const uint8_t> packet, uint32_t tracks,
                                  std::vector<std::span<const uint8_t>>& chunks,
                                  std::span<const uint8_t>& rest);

}  // namespace fw
