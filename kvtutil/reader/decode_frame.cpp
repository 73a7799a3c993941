// OrvoReaderDecodeFrame: splits the current packet into its planes and has the
// plane decoder rebuild each one into the plane set that does not hold the
// newest picture. Every length field is checked against the packet; a packet
// that does not hold what it announces fails the decode and changes nothing
// the reader relies on.
#include <cstring>
#include <span>

#include "common/format/orvo_header.h"
#include "common/plane/plane_decode.h"
#include "kvtutil/reader/reader_record.h"

namespace fw {
namespace {

// The part of a packet behind a 32-bit length field that counts itself:
// [field][length - 4 bytes]. Empty when the field does not fit.
bool length_field(std::span<const uint8_t> packet, size_t& pos, std::span<const uint8_t>& body) {
    if (packet.size() - pos < 4) return false;
    const uint32_t length = OrvoGet32(packet.data() + pos);
    if (length < 4 || length > packet.size() - pos) return false;
    body = packet.subspan(pos + 4, length - 4);
    pos += length;
    return true;
}

struct FrameTarget {
    uint8_t* dst;
    const uint8_t* ref;
    uint8_t* dst_alpha;
    const uint8_t* ref_alpha;
};

bool decode_plane(OrvoReaderRecord& r, std::span<const uint8_t> bits, uint8_t* dst, const uint8_t* ref,
                  PlaneKind kind, size_t& used) {
    PlaneDecodeArgs args;
    const bool luma = kind == PlaneKind::luma;
    const OrvoPlaneGeometry coded = OrvoPlaneGeometryOf(r.header_width, r.header_height);
    args.width = static_cast<int>(luma ? coded.luma_width : coded.chroma_width);
    args.height = static_cast<int>(luma ? coded.luma_height : coded.chroma_height);
    args.pitch = luma ? r.luma_width : r.luma_width / 2;
    args.dst = dst;
    args.ref = ref;
    args.change_mask = r.change_mask;
    args.mask_pitch = r.mask_pitch;
    args.kind = kind;
    args.folded_colors = (r.pub.flags & ORVO_READER_OLD_PACKETS) != 0;
    const PlaneDecodeResult result = plane_decode(bits, args, *r.scratch);
    used = result.bytes_used;
    return result.status == PlaneStatus::ok && used <= bits.size();
}

bool decode_video(OrvoReaderRecord& r, std::span<const uint8_t> packet, size_t pos, const FrameTarget& t) {
    size_t used = 0;
    if (r.pub.video_flags & ORVO_READER_ALPHA) {
        std::span<const uint8_t> alpha;
        if (!length_field(packet, pos, alpha)) return false;
        if (t.dst_alpha && !decode_plane(r, alpha, t.dst_alpha, t.ref_alpha, PlaneKind::luma, used))
            return false;
    }
    size_t chroma_at;
    if (r.pub.flags & ORVO_READER_OLD_PACKETS) {
        // No length field: the chroma planes follow the luma plane's last word.
        if (!decode_plane(r, packet.subspan(pos), t.dst, t.ref, PlaneKind::luma, used)) return false;
        chroma_at = pos + used;
    } else {
        std::span<const uint8_t> luma;
        if (!length_field(packet, pos, luma)) return false;
        if (!decode_plane(r, luma, t.dst, t.ref, PlaneKind::luma, used)) return false;
        chroma_at = pos;
    }
    if (r.pub.flags & ORVO_READER_GRAYSCALE) return true;
    const size_t luma_bytes = size_t{r.luma_width} * r.luma_height;
    const size_t chroma_bytes = size_t{r.luma_width / 2} * (r.luma_height / 2);
    if (!decode_plane(r, packet.subspan(chroma_at), t.dst + luma_bytes, t.ref + luma_bytes, PlaneKind::chroma,
                      used)) {
        return false;
    }
    chroma_at += used;
    return decode_plane(r, packet.subspan(chroma_at), t.dst + luma_bytes + chroma_bytes,
                        t.ref + luma_bytes + chroma_bytes, PlaneKind::chroma, used);
}

}  // namespace
}  // namespace fw

using namespace fw;

FW_API uint32_t OrvoReaderDecodeFrame(OrvoReader* reader) FW_NOEXCEPT {
    if (!reader) return 1;
    OrvoReaderRecord& r = *record_of(reader);
    if (r.pub.current_frame == r.last_decoded) return 0;
    if (r.pub.read_error) return 1;
    const std::span<const uint8_t> packet(r.packet, r.packet_size);
    // The sound of every track comes first: [L][L bytes] each.
    size_t pos = 0;
    for (uint32_t track = 0; track < r.track_count; ++track) {
        if (packet.size() - pos < 4) return 1;
        const uint32_t length = OrvoGet32(packet.data() + pos);
        if (length > packet.size() - pos - 4) return 1;
        pos += 4 + size_t{length};
    }
    if (r.video_enabled) {
        std::memset(r.change_mask, 0, r.mask_length);
        reader_top_up(r);
        const uint32_t d = r.plane_set;
        const FrameTarget target{r.planes[1 - d], r.planes[d], r.alpha[1 - d], r.alpha[d]};
        if (!decode_video(r, packet, pos, target)) return 1;
        r.plane_set = 1 - d;
    }
    r.last_decoded = r.pub.current_frame;
    return 0;
}
