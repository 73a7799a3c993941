// Planning the mixer's output tracks.
#include "orvomake/mixer/mix_slots.h"

#include <utility>

#include "orvomake/container/audio_timing.h"

namespace fw {
namespace {

// Makes the slot an encoded track from the descriptor; slot.table is left as it was.
void encode_from(MixSlot& slot, OrvoMixTrack& d) {
    slot.kind = SlotKind::kEncoded;
    slot.params = {d.id, d.rate, d.bits, d.channels, d.quality};
    slot.fill = d.fill;
    slot.user_data = d.user_data;
}

}  // namespace

// Gives one slot per input track, in input order, then one per unused descriptor with fill. The
// caller's descriptors are changed: each one handled gets rate 0.
std::vector<MixSlot> MixPlanSlots(const MixInputTracks& input, std::span<OrvoMixTrack> descriptors) {
    std::vector<MixSlot> slots;
    for (size_t t = 0; t < input.ids.size(); ++t) {
        MixSlot slot;
        slot.input_track = static_cast<uint32_t>(t);
        slot.table = {input.max_decoded[t], input.formats[t], input.ids[t]};
        for (OrvoMixTrack& d : descriptors) {
            if (d.id != input.ids[t]) continue;
            if (d.fill) {
                encode_from(slot, d);
            } else {
                // A matching descriptor without fill removes the input track.
                slot.kind = SlotKind::kRemoved;
            }
            // Rate 0 marks the descriptor as used, so the second loop adds no track for it.
            d.rate = 0;
            break;
        }
        slots.push_back(std::move(slot));
    }
    for (OrvoMixTrack& d : descriptors) {
        if (d.rate == 0) continue;
        if (d.fill) {
            MixSlot slot;
            encode_from(slot, d);
            slots.push_back(std::move(slot));
        }
        d.rate = 0;
    }
    return slots;
}

// A positive offset counts frames and offset − 1 frames of sound are made; a negative one counts
// milliseconds. Example: −10 at 11025 bytes/s gives 110, then 108.
uint64_t MixLeadingSilence(int32_t audio_offset, uint32_t bytes_per_second, uint32_t rate_num,
                           uint32_t rate_den) {
    uint64_t bytes = 0;
    if (audio_offset > 0) {
        bytes = AudioBytesForFrames(bytes_per_second, static_cast<uint64_t>(audio_offset) - 1, rate_num,
                                    rate_den);
    } else if (audio_offset < 0) {
        // Negating in 64 bits keeps the lowest int32 value from overflowing.
        bytes = static_cast<uint64_t>(-static_cast<int64_t>(audio_offset)) * bytes_per_second / 1000;
    }
    // Rounds down to a multiple of 4 bytes.
    return bytes & ~uint64_t{3};
}

}  // namespace fw
