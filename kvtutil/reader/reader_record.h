// The Orvo reader's record: the public leading fields followed by the planes,
// tables, buffers and file access object of one open movie.
//
// Thread safety: one reader (and the audio tracks opened on it) belongs to one
// thread at a time; different readers share nothing and may be used on
// different threads at once.
#pragma once

#include <cstdint>

#include "kvt_reader.h"
#include "kvtutil/reader/stream_io.h"

namespace fw {

class PlaneScratch;

// Track IDs an open is asked for (the list of OrvoReaderSelectTracks; callers
// pass an empty one and read sound through the audio track operations).
struct TrackSelection {
    uint32_t count = 1;
    uint32_t ids[8] = {};
};

struct OrvoReaderRecord {
    OrvoReader pub;  // must stay first: callers see it as the OrvoReader

    uint32_t plane_set = 0;  // D: which set holds the newest picture
    uint8_t* planes[2] = {};
    uint8_t* alpha[2] = {};
    uint32_t luma_width = 0, luma_height = 0;
    uint32_t chroma_width = 0, chroma_height = 0;
    uint8_t* change_mask = nullptr;
    uint32_t mask_pitch = 0, mask_length = 0;
    uint32_t largest_packet = 0;  // header value
    uint32_t index_capacity = 0;
    uint32_t track_count = 0;
    uint32_t one_second_volume = 0;
    uint8_t* packet = nullptr;  // current frame's packet
    uint32_t packet_size = 0;   // bytes of it that are valid
    uint32_t packet_buffer_size = 0;
    uint8_t* preload = nullptr;
    uint64_t preload_size = 0;
    uint32_t* index = nullptr;
    OrvoStreamIO io;
    uint8_t* read_ahead = nullptr;  // block holding the ring and the packet buffer
    uint32_t read_ahead_size = 0;
    uint32_t header_width = 0, header_height = 0;
    uint32_t revision = 0;
    uint32_t* track_max_decoded = nullptr;
    uint32_t* track_format = nullptr;
    uint32_t* track_id = nullptr;
    uint32_t video_enabled = 0;
    uint32_t last_decoded = 0;
    uint8_t* plane_block = nullptr;
    PlaneScratch* scratch = nullptr;  // value buffers of the plane decoder
    TrackSelection selection;         // as given to the open
};

inline OrvoReaderRecord* record_of(OrvoReader* reader) { return reinterpret_cast<OrvoReaderRecord*>(reader); }
inline const OrvoReaderRecord* record_of(const OrvoReader* reader) {
    return reinterpret_cast<const OrvoReaderRecord*>(reader);
}

// Opens a movie (the work of OrvoReaderOpen) with the track selection as an
// argument. On failure returns null and sets `error` to the fixed text of the
// reason; on success `error` is "". Touches no state outside the new record,
// so any number of threads may open movies at once.
OrvoReader* reader_open(const void* source, uint32_t flags, const TrackSelection& tracks, const char*& error);

// Loads the packet of 1-based frame f (0 means 1) and makes it current.
void reader_read_packet(OrvoReaderRecord& r, uint32_t frame);
// One read-ahead top-up step, unless the file is held in memory.
void reader_top_up(OrvoReaderRecord& r);

}  // namespace fw
