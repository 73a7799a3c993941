// The encoder session record and the services the session offers to the
// frame coder: progress reports, the start and the write of a frame packet,
// and the window bookkeeping.
#pragma once

#include <cstdint>
#include <span>

#include "orvomake.h"
#include "orvomake/container/file_writer.h"
#include "orvomake/container/orvo_container.h"
#include "orvomake/session/file_lock.h"
#include "orvomake/session/plane_rate_model.h"
#include "orvomake/session/track_state.h"

struct OrvoMakeWriter : fw::FileWriter {};

namespace fw {

// The whole session record: the public leading part, then the fields the
// library keeps to itself.
struct Session : OrvoMakeSession {
    PlaneRateModel rate_models[4];   // Y, Cr, Cb, alpha
    OrvoMakeCallback callback;       // may be null
    void (*coder)(Session& s, bool final);  // batch coder, taken at open
    uint64_t next_refresh_length;    // refresh once the file reaches this length...
    uint32_t next_refresh_time;      // ...or the clock reaches this time (ms)
    FileLock lock;                   // frame writers / header updates
    uint32_t output_bytes[4];        // capacity of each plane output buffer
    uint64_t block_bytes;            // size of the session's block (record and buffers)
    // Complexities of the window's frames, kept while they stay buffered: slot
    // (frame number % 64) holds the complexity of the frame numbered
    // complexity_frame - 1 (0: empty).
    uint64_t complexity[ORVOMAKE_WINDOW];
    uint32_t complexity_frame[ORVOMAKE_WINDOW];
};

inline Session* session_of(OrvoMakeSession* s) { return static_cast<Session*>(s); }

enum Plane : int { kPlaneY = 0, kPlaneCr = 1, kPlaneCb = 2, kPlaneAlpha = 3 };

inline bool session_grayscale(const Session& s) { return (s.flags & ORVOMAKE_FLAG_GRAYSCALE) != 0; }
inline bool session_alpha(const Session& s) { return (s.flags & ORVOMAKE_FLAG_ALPHA) != 0; }
inline FileWriter& session_file(Session& s) { return *s.writer; }
inline std::span<uint32_t> session_index(Session& s) { return {s.index, size_t{s.announced} + 1}; }
inline OrvoTrackView session_track_view(const Session& s) {
    const TrackState* t = s.tracks;
    return {t ? &t->table : nullptr, sizeof(OrvoMakeTrackState), s.track_count};
}

// Reads and writes of the error flag: a flush on a second thread may set it.
bool session_failed(const Session& s);
void session_set_failed(Session& s);
// The cancel field (a caller may store an abort into it at any time).
int32_t session_cancel(const Session& s);

// Sends a message (kind 2) when a callback was given.
void session_message(Session* s, OrvoMakeCallback callback, const char* text);

// Progress report (kind 1) with the current-frame field set to `frame` first.
// A non-zero answer from the callback requests cancellation. Returns false
// when the caller has asked for an abort (cancel field 2): the frame being
// compressed must then fail.
bool session_progress(Session& s, int32_t frame, const char* text);

// Starts the packet of the next frame to store, the oldest of the window
// shifted by `slot` (0 for the oldest): notes the write position under the
// writer lock and enters it, with the slot's key flag, in the index. False
// when the file cannot take another packet (the error flag is set).
bool session_begin_packet(Session& s, uint32_t slot);

// Writes the rest of the packet under the writer lock: the audio packets of
// every track, then the coded planes from the session's output buffers
// (plane_bytes indexed Y, Cr, Cb, alpha; multiples of 4). Completes the index
// entries, raises the largest-packet field and counts the frame as stored.
// False (error flag set) when the file could not be written.
bool session_write_packet(Session& s, const uint32_t plane_bytes[4]);

// Header update under the header-update side of the lock; with `commit` the
// buffer is then written out and the file committed to disk before the lock
// is released. False when the lock was not had within 250 ms (nothing
// written) or the file could not be written (the error flag is then set).
bool session_flush(Session& s, bool commit);

// Compresses a batch through the frame coder, then lets the compressed frames
// leave the window and refreshes the file when due.
void session_run_batch(Session& s, bool final);

// After `done` frames were compressed: the remaining frames move to the front
// of the window, the source planes of the last compressed frame become the
// previous-frame planes and the freed buffers are reused for new frames.
void session_slide_window(Session& s, uint32_t done);

// Periodic refresh: every 200000 bytes of file or 60000 ms.
void session_refresh_if_due(Session& s);

}  // namespace fw
