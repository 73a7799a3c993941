// Orvo container writer: creation, video packet parts and the header update.
#include "orvomake/container/orvo_container.h"

namespace fw {
namespace {

// Writes the three track tables one after the other.
bool write_track_tables(FileWriter& w, const OrvoTrackView& tracks, bool with_sizes) {
    // The && makes each table stop writing after the first failure. The tables go out whole, one
    // after another: every track's maximum size, then every format word, then every identifier.
    bool ok = true;
    for (uint32_t i = 0; i < tracks.count; ++i)
        ok = ok && FileWriterPut32(w, with_sizes ? tracks[i].max_decoded : 0u);
    for (uint32_t i = 0; i < tracks.count; ++i) ok = ok && FileWriterPut32(w, tracks[i].format);
    for (uint32_t i = 0; i < tracks.count; ++i) ok = ok && FileWriterPut32(w, tracks[i].id);
    return ok;
}

}  // namespace

bool OrvoWriteCreation(FileWriter& w, const OrvoHeaderInfo& info, OrvoTrackView tracks) {
    const uint32_t header[kOrvoHeaderWords] = {kOrvoMagic,    0,          0,           0,
                                               info.capacity, info.width, info.height, info.rate_num,
                                               info.rate_den, info.flags, tracks.count};
    bool ok = true;
    for (uint32_t v : header) ok = ok && FileWriterPut32(w, v);
    ok = ok && write_track_tables(w, tracks, false);
    // The zero index, written in buffer-sized pieces.
    static const unsigned char zeros[4096] = {};
    // Computed in 64 bits so a capacity of 0xFFFFFFFF does not wrap. For example, a capacity of
    // 100 gives 404 bytes, written in a single piece.
    uint64_t left = 4ull * (uint64_t{info.capacity} + 1);
    while (ok && left > 0) {
        const size_t n = left < sizeof(zeros) ? static_cast<size_t>(left) : sizeof(zeros);
        ok = FileWriterWrite(w, zeros, n);
        left -= n;
    }
    return ok;
}

bool OrvoHeaderUpdate(FileWriter& w, const OrvoHeaderPatch& patch) {
    // The position is kept so that the next packet is appended where the previous one ended.
    const uint64_t back = FileWriterTell(w);
    const uint64_t length = FileWriterLength(w);
    // The size field holds length - 8 and must fit 32 bits. When it does not, the && chain skips
    // every write, but the position is still restored.
    bool ok = length >= 8 && length - 8 <= 0xFFFFFFFFull;
    // Seeking only moves `pos`; the patches go into the buffer when it still holds the header, and
    // otherwise flush it and rewrite in place.
    FileWriterSeek(w, uint64_t{4} * kOrvoHdrSize);
    ok = ok && FileWriterPut32(w, static_cast<uint32_t>(length - 8));
    ok = ok && FileWriterPut32(w, patch.frame_count);
    ok = ok && FileWriterPut32(w, patch.largest_packet);
    FileWriterSeek(w, kOrvoHeaderBytes);
    ok = ok && write_track_tables(w, patch.tracks, true);
    // The index is plain little-endian words: on this platform the array's
    // bytes are the file's bytes.
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
    // The whole index is rewritten, capacity + 1 words, including entries not yet used.
    ok = ok && FileWriterWrite(w, patch.index.data(), patch.index.size_bytes());
    // Restoring the position makes the rest of the packet continue at the old end of the file.
    FileWriterSeek(w, back);
    return ok;
}

bool OrvoWriteVideo(FileWriter& w, uint32_t flags, const uint8_t* const planes[4], const uint32_t bytes[4]) {
    bool ok = true;
    if (flags & kOrvoFlagAlpha) {
        // The length word counts itself, so a 1000-byte plane is preceded by 1004.
        ok = ok && FileWriterPut32(w, bytes[3] + 4) && FileWriterWrite(w, planes[3], bytes[3]);
    }
    ok = ok && FileWriterPut32(w, bytes[0] + 4) && FileWriterWrite(w, planes[0], bytes[0]);
    if (!(flags & kOrvoFlagGrayscale)) {
        // Cr and Cb have no length words of their own; the reader finds them after Y.
        ok = ok && FileWriterWrite(w, planes[1], bytes[1]) && FileWriterWrite(w, planes[2], bytes[2]);
    }
    return ok;
}

}  // namespace fw
