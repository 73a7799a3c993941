// Frame stepping, exact seeking and the small accessors of the Orvo reader.
#include "kvtutil/reader/reader_record.h"

using namespace fw;

FW_API void OrvoReaderStep(OrvoReader* reader) FW_NOEXCEPT {
    if (!reader) return;
    OrvoReaderRecord& r = *record_of(reader);
    // Stepping past the last frame wraps to frame 1. With 100 frames, current frame 100 gives next
    // 1.
    const uint32_t next = r.pub.current_frame >= r.pub.frames ? 1 : r.pub.current_frame + 1;
    // reader_read_packet sets current_frame even when the read fails, so stepping still advances.
    reader_read_packet(r, next);
}

// Every seek is exact: the target's packet is loaded as it is, without looking
// for the key frame before it.
FW_API void OrvoReaderSeek(OrvoReader* reader, uint32_t frame, uint32_t /*flags*/) FW_NOEXCEPT {
    if (!reader) return;
    OrvoReaderRecord& r = *record_of(reader);
    // The target is clamped to 1..frames. Frame 0 means 1, and 250 in a 200-frame movie loads
    // frame 200. The flags argument is not used.
    uint32_t target = frame == 0 ? 1 : frame;
    if (target > r.pub.frames) target = r.pub.frames;
    // Seeking to the frame already current reloads nothing.
    if (target != r.pub.current_frame) reader_read_packet(r, target);
}

FW_API uint32_t OrvoReaderTrackCount(const OrvoReader* reader) FW_NOEXCEPT {
    return reader ? record_of(reader)->track_count : 0;
}

FW_API uint32_t OrvoReaderTrackFlags(const OrvoReader* reader, uint32_t index) FW_NOEXCEPT {
    // An out-of-range index gives 0, the same as a null reader.
    if (!reader || index >= record_of(reader)->track_count) return 0;
    return record_of(reader)->track_format[index];
}

FW_API uint32_t OrvoReaderTrackId(const OrvoReader* reader, uint32_t index) FW_NOEXCEPT {
    if (!reader || index >= record_of(reader)->track_count) return 0;
    return record_of(reader)->track_id[index];
}

FW_API uint32_t OrvoReaderTrackMaxDecoded(const OrvoReader* reader, uint32_t index) FW_NOEXCEPT {
    if (!reader || index >= record_of(reader)->track_count) return 0;
    return record_of(reader)->track_max_decoded[index];
}

FW_API void OrvoReaderSetVideo(OrvoReader* reader, uint32_t enabled) FW_NOEXCEPT {
    if (reader) record_of(reader)->video_enabled = enabled;
}

FW_API void OrvoReaderGetFacts(const OrvoReader* reader, OrvoReaderFacts* facts) FW_NOEXCEPT {
    // facts is cleared first, so a null reader yields all-zero facts.
    if (!facts) return;
    *facts = OrvoReaderFacts{};
    if (!reader) return;
    const OrvoReaderRecord& r = *record_of(reader);
    facts->revision = r.revision;
    facts->picture_width = r.header_width;
    facts->picture_height = r.header_height;
    facts->largest_packet = r.largest_packet;
    facts->index_capacity = r.index_capacity;
    // The low bit of each of the first `frames` index entries is summed. OrvoReaderIsKeyFrame
    // reads that same bit.
    for (uint32_t k = 0; k < r.pub.frames; ++k) facts->key_frames += r.index[k] & 1u;
    // Offsets have their low bit cleared. This spans from the first packet's start to the last
    // packet's end.
    facts->packet_bytes = (r.index[r.pub.frames] & ~1u) - (r.index[0] & ~1u);
}

FW_API uint32_t OrvoReaderPacketSize(const OrvoReader* reader, uint32_t frame) FW_NOEXCEPT {
    if (!reader || frame == 0 || frame > reader->frames) return 0;
    const OrvoReaderRecord& r = *record_of(reader);
    // Frames are 1-based: entry frame - 1 is the packet's start and entry frame is its end. Frame
    // 1's size is index[1] - index[0].
    return (r.index[frame] & ~1u) - (r.index[frame - 1] & ~1u);
}

FW_API uint32_t OrvoReaderIsKeyFrame(const OrvoReader* reader, uint32_t frame) FW_NOEXCEPT {
    if (!reader || frame == 0 || frame > reader->frames) return 0;
    return record_of(reader)->index[frame - 1] & 1u;
}

FW_API void OrvoReaderGetPlanes(const OrvoReader* reader, OrvoPlanes* planes) FW_NOEXCEPT {
    if (!planes) return;
    *planes = OrvoPlanes{};
    if (!reader) return;
    const OrvoReaderRecord& r = *record_of(reader);
    // plane_set picks the set holding the newest picture.
    const uint8_t* set = r.planes[r.plane_set];
    const size_t luma = size_t{r.luma_width} * r.luma_height;
    planes->luma = set;
    // Cr follows the luma plane and Cb follows Cr. Each chroma plane is luma / 4 because open
    // makes the luma size twice the chroma size in each direction. At 640x480, Cr starts at 307200
    // and Cb at 384000.
    planes->cr = set + luma;
    planes->cb = set + luma + luma / 4;
    planes->alpha = r.alpha[r.plane_set];
    // Only the luma pitch is given; the chroma pitch is half of it.
    planes->luma_pitch = r.luma_width;
}
