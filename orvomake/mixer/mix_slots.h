// The mixer's output tracks: one slot per input track (kept, re-encoded or
// removed, in input order), then one per new track, planned from the caller's
// descriptors.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "orvomake.h"
#include "orvomake/container/audio_track_setup.h"
#include "orvomake/container/orvo_container.h"
#include "orvomake/core/track_state.h"

namespace fw {

enum class SlotKind : uint8_t { kKept, kEncoded, kRemoved };

constexpr uint32_t kNewTrack = 0xFFFFFFFFu;

struct MixSlot {
    SlotKind kind = SlotKind::kKept;
    uint32_t input_track = kNewTrack;  // the input track this slot stands for
    OrvoTrackTables table{};           // kept: the input's entries
    AudioTrackParams params{};         // encoded: the descriptor's values
    OrvoMixFillCallback fill = nullptr;
    void* user_data = nullptr;
    TrackState track{};    // encoded: encoder and interleaving state
    uint64_t silence = 0;  // encoded: decoded bytes of silence still to deliver first
};

// The input's track tables, as the plan needs them.
struct MixInputTracks {
    std::span<const uint32_t> max_decoded, formats, ids;
};

// Plans the slots. An input track is kept unless the first descriptor with
// its identifier says otherwise: with a fill callback it is re-encoded from
// it, without one it is removed. Every descriptor still unused afterwards
// (rate field non-zero) with a fill callback adds a track. Used descriptors
// get rate 0. No encoder is opened here.
std::vector<MixSlot> MixPlanSlots(const MixInputTracks& input, std::span<OrvoMixTrack> descriptors);

// Decoded bytes of silence before a new or replacing track: audio offset
// n > 0 gives n - 1 frames at num / den frames per second, -m gives m
// milliseconds; rounded down to a multiple of 4.
uint64_t MixLeadingSilence(int32_t audio_offset, uint32_t bytes_per_second, uint32_t rate_num,
                           uint32_t rate_den);

}  // namespace fw
