// The audio packet of one track in one frame packet.
#include "orvomake/container/audio_packet_writer.h"

#include <cstring>

#include "common/audio/encoder.h"

namespace fw {
namespace {

// The decoded count field of a packet is 32 bits wide; a packet stops taking
// blocks before it could pass that (the rest follows in the next packet).
constexpr uint64_t kPacketDecodedLimit = 0xF0000000ull;

// Asks the source for one input area. The source never gets credit for more
// than the room it was given. When it comes up short, silence completes the
// area as far as the track still owes bytes; the result tells how many bytes
// the area holds, fewer than `room` only when the track is ending.
uint32_t fill_area(const AudioFill& fill, std::span<uint8_t> area, uint64_t remaining) {
    const auto room = static_cast<uint32_t>(area.size());
    uint32_t got = fill.fn(fill.context, area);
    if (got > room) got = room;
    if (got < room) {
        uint64_t pad = room - got;
        const uint64_t owed = remaining > got ? remaining - got : 0;
        if (pad > owed) pad = owed;
        std::memset(area.data() + got, 0, static_cast<size_t>(pad));
        got += static_cast<uint32_t>(pad);
    }
    return got;
}

}  // namespace

bool AudioWritePacket(FileWriter& file, TrackState& track, uint64_t target, const AudioFill& fill) {
    const uint64_t start = FileWriterTell(file);
    if (!FileWriterPut32(file, 0)) return false;
    if (track.produced >= target || track.remaining == 0 || !track.encoder) return true;
    if (!FileWriterPut32(file, 0)) return false;

    OrvoAudioEncoder& encoder = *track.encoder;
    const uint64_t before = track.produced;
    for (;;) {
        const std::span<uint8_t> area = audio_encoder_input_area(encoder);
        const uint32_t held = fill_area(fill, area, track.remaining);
        if (fill.stop && *fill.stop) return false;
        const AudioEncodedBlock block = audio_encode_block(encoder, track.level, held);
        if (!FileWriterWrite(file, block.coded.data(), block.coded.size())) return false;
        const uint64_t d = block.decoded_bytes < track.remaining ? block.decoded_bytes : track.remaining;
        track.produced += d;
        track.remaining -= d;
        track.delivered_bytes += track.desc.bits == 16 ? d : d / 2;
        track.compressed_bytes += block.coded.size();
        if (held < area.size()) {
            track.remaining = 0;  // the source is used up: nothing follows this block
            break;
        }
        if (track.produced >= target || track.remaining == 0) break;
        if (track.produced - before >= kPacketDecodedLimit) break;
    }

    const uint64_t end = FileWriterTell(file);
    const uint64_t count = track.produced - before;
    FileWriterSeek(file, start);
    const bool ok = FileWriterPut32(file, static_cast<uint32_t>(end - start - 4)) &&
                    FileWriterPut32(file, static_cast<uint32_t>(count));
    FileWriterSeek(file, end);
    if (count > track.table.max_decoded) track.table.max_decoded = static_cast<uint32_t>(count);
    return ok;
}

}  // namespace fw
