// Writes the audio packet of one track for one frame: [L][decoded count][coded
// blocks], or the single field L = 0 when the track is ahead of its target or
// has nothing left. Shared by encoder sessions and the track mixer.
#pragma once

#include <cstdint>
#include <span>

#include "orvomake/container/file_writer.h"
#include "orvomake/core/track_state.h"

namespace fw {

// Where a track's 16-bit samples come from: fn(context, area) places up to
// area.size() bytes at the start of area and returns how many it placed.
struct AudioFill {
    uint32_t (*fn)(void* context, std::span<uint8_t> area) = nullptr;
    void* context = nullptr;
    // When given and set (by fn, for instance), the packet is given up after
    // the block in progress: a caller that cancels is not kept waiting for a
    // long packet.
    const bool* stop = nullptr;
};

// Writes the packet at the writer's position. `target` is the decoded byte
// count the track should reach with this packet (AudioPacketTarget). Blocks
// are coded until the target is reached or the track has nothing left; when
// the source runs dry the area is completed with silence as long as the track
// still owes bytes, and the track ends once even that cannot fill an area.
// Updates produced, remaining, the maximum decoded size and the compression
// estimate. False when the file could not be written or the fill asked to stop
// (the packet is then incomplete).
[[nodiscard]] bool AudioWritePacket(FileWriter& file, TrackState& track, uint64_t target,
                                    const AudioFill& fill);

}  // namespace fw
