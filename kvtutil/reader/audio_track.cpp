// Sound tracks of an Orvo reader: each frame packet starts with one chunk per
// track ([L][L bytes], with L > 0 starting with the decoded byte count D); the
// chunk's coded blocks go through the audio decoder until D bytes are out.
#include <algorithm>
#include <cstring>
#include <span>

#include "common/format/orvo_header.h"
#include "common/runtime/runtime.h"
#include "kvt_audio.h"
#include "kvtutil/reader/audio_track.h"

namespace fw {
namespace {

// The track's chunk in the current packet (the bytes after its length field);
// false when the packet does not hold that far.
bool find_chunk(const OrvoReaderRecord& r, uint32_t index, std::span<const uint8_t>& chunk) {
    const std::span<const uint8_t> packet(r.packet, r.packet_size);
    size_t pos = 0;
    for (uint32_t track = 0;; ++track) {
        if (packet.size() - pos < 4) return false;
        const uint32_t length = OrvoGet32(packet.data() + pos);
        if (length > packet.size() - pos - 4) return false;
        if (track == index) {
            chunk = packet.subspan(pos + 4, length);
            return true;
        }
        pos += 4 + size_t{length};
    }
}

}  // namespace
}  // namespace fw

using namespace fw;

FW_API OrvoAudioTrack* OrvoAudioTrackOpen(OrvoReader* reader, uint32_t index) FW_NOEXCEPT {
    if (!reader) return nullptr;
    OrvoReaderRecord& r = *record_of(reader);
    if (index >= r.track_count) return nullptr;
    const uint32_t format = r.track_format[index];
    if (!(format & (kOrvoTrackRdft | kOrvoTrackDct))) return nullptr;
    const uint32_t channels = (format & kOrvoTrackStereo) ? 2 : 1;
    const uint32_t dct = !(format & kOrvoTrackRdft) && (format & kOrvoTrackDct) ? 1 : 0;
    OrvoAudioDecoder* decoder = OrvoAudioDecoderOpen(format & kOrvoTrackRateMask, channels, dct);
    if (!decoder) return nullptr;
    BlockPlan plan;
    auto* t = static_cast<TrackRecord*>(BlockPlanCommit(plan, sizeof(TrackRecord)));
    if (!t) {
        OrvoAudioDecoderClose(decoder);
        return nullptr;
    }
    const uint32_t bits = (format & kOrvoTrack16Bit) ? 16 : 8;
    const uint32_t rounded = (r.track_max_decoded[index] + 3) & ~3u;  // wraps to 0 for a bogus 0xFFFFFFFx
    *t = TrackRecord{{format & kOrvoTrackRateMask, bits, channels, bits == 16 ? rounded : rounded / 2},
                     &r,
                     decoder,
                     index};
    return &t->pub;
}

FW_API uint32_t OrvoAudioTrackDecode(OrvoAudioTrack* track, void* dest) FW_NOEXCEPT {
    if (!track || !dest) return 0;
    auto& t = *reinterpret_cast<TrackRecord*>(track);
    std::span<const uint8_t> chunk;
    if (!find_chunk(*t.reader, t.index, chunk) || chunk.size() < 4) return 0;
    uint32_t wanted = OrvoGet32(chunk.data());  // decoded bytes, as 16-bit samples
    // The destination holds the track's largest announced packet; a packet
    // claiming more is cut there.
    const uint32_t room = t.pub.buffer_size;
    if (t.pub.bits == 8) {
        wanted = std::min(wanted / 2, room) * 2;
    } else {
        wanted = std::min(wanted, room) & ~1u;
    }
    auto* out = static_cast<uint8_t*>(dest);
    uint32_t written = 0;
    std::span<const uint8_t> coded = chunk.subspan(4);
    while (wanted) {
        const int16_t* samples = nullptr;
        uint32_t bytes = 0;
        const void* next = nullptr;
        if (!OrvoAudioDecodeBlock(t.decoder, &samples, &bytes, coded.data(),
                                  static_cast<uint32_t>(coded.size()), &next)) {
            break;
        }
        const size_t used = static_cast<const uint8_t*>(next) - coded.data();
        coded = coded.subspan(std::min(used, coded.size()));
        const uint32_t take = std::min(bytes & ~1u, wanted);
        if (t.pub.bits == 16) {
            std::memcpy(out + written, samples, take);
            written += take;
        } else {
            for (uint32_t i = 0; i < take / 2; ++i) {
                out[written + i] = static_cast<uint8_t>((static_cast<uint16_t>(samples[i]) >> 8) + 128);
            }
            written += take / 2;
        }
        wanted -= take;
        if (used == 0) break;  // a block that takes no input would repeat forever
    }
    return written;
}

FW_API void OrvoAudioTrackClose(OrvoAudioTrack* track) FW_NOEXCEPT {
    if (!track) return;
    auto* t = reinterpret_cast<TrackRecord*>(track);
    OrvoAudioDecoderClose(t->decoder);
    std::memset(static_cast<void*>(t), 0, sizeof *t);
    utilfree(t);
}
