// The encoder session record and the services the session offers to its
// coders: progress reports, the start and the write of a frame packet, and the
// window bookkeeping. The session is the top of the encoder: it includes the
// layers below it and nothing below includes it (the coders see it through
// orvomake/core/coder_view.h).
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "common/format/publish_file.h"
#include "orvomake.h"
#include "orvomake/container/file_writer.h"
#include "orvomake/container/orvo_container.h"
#include "orvomake/core/coder_view.h"
#include "orvomake/core/plane_rate_model.h"
#include "orvomake/core/track_state.h"
#include "orvomake/frame/frame_work.h"
#include "orvomake/session/file_lock.h"

namespace fw {

struct Session;

// The session's services for its coders (CoderHost) on top of the functions
// below.
class SessionHost final : public CoderHost {
public:
    explicit SessionHost(Session& s) : s_(s) {}
    bool begin_packet(uint32_t slot) override;
    bool progress(int32_t frame, const char* text) override;
    bool write_packet(const uint32_t plane_bytes[4], uint64_t& packet_bytes) override;
    bool running() const override;
    [[nodiscard]] bool aborted() const override;
    void fail(SessionFailure why) override;

private:
    Session& s_;
};

// The session record: the status block callers see, then everything the
// library keeps to itself. The handle points to the status block.
struct Session : OrvoMakeStatus {
    char name[256];                        // output file name
    char temp_name[256];                   // output name followed by ".tmp"
    uint32_t width, height;                // picture size as given
    uint32_t rate_num, rate_den;           // frame rate, reduced
    uint32_t flags;                        // video flags word (kOrvoFlagGrayscale, kOrvoFlagAlpha, scaling)
    uint32_t* index;                       // frame index, announced + 1 entries
    uint64_t* frame_error;                 // per stored frame: sum of |reconstruction - source|
    int32_t pitch;                         // bytes from one source row to the next
    uint32_t preview;                      // look-ahead window length, 2..64
    uint32_t luma_width, luma_height;      // padded Y and alpha plane size
    uint32_t chroma_width, chroma_height;  // padded Cr and Cb plane size
    TrackState* tracks;                    // per-track state, track_count entries
    uint32_t track_count;
    uint32_t key_interval;  // 0: no forced key frames
    uint32_t key_countdown;
    uint32_t scaling;    // playback scaling code 0..5
    FileWriter* writer;  // the output file
    // Look-ahead window: one entry per buffered frame, oldest first.
    uint32_t target[kWindowFrames];   // target bytes
    uint32_t maximum[kWindowFrames];  // maximum bytes
    int32_t key[kWindowFrames];       // non-zero: key frame
    uint32_t* next_target;            // slots of the next frame handed over
    uint32_t* next_maximum;
    int32_t* next_key;
    int64_t balance;                        // running byte balance of the rate control
    uint32_t buffered;                      // frames in the window
    uint8_t* source[4][kWindowFrames];      // source planes per slot (Y, Cr, Cb, alpha)
    uint8_t* previous[4];                   // source planes of the most recently compressed frame
    int32_t recon_index;                    // which of the two reconstruction buffers is current
    uint8_t* recon[2][4];                   // reconstruction buffers (Y, Cr, Cb, alpha)
    uint8_t* output[4];                     // plane bitstream buffers (room for any coded plane)
    uint32_t largest_packet;                // largest frame packet so far
    PlaneRateModel rate_models[4];          // Y, Cr, Cb, alpha
    OrvoMakeCallback callback;              // may be null
    void (*coder)(Session& s, bool final);  // batch coder, taken at open
    uint64_t next_refresh_length;           // refresh once the file reaches this length...
    uint32_t next_refresh_time;             // ...or the clock reaches this time (ms)
    FileLock lock;                          // frame writers / header updates
    uint32_t output_bytes[4];               // capacity of each plane output buffer
    uint64_t block_bytes;                   // size of the session's block (record and buffers)
    PublishFile publish;                    // the temporary file and where it goes when complete
    int32_t failure;             // SessionFailure, set once (a flush on a second thread may set it)
    uint32_t failure_frame;      // frames stored when it was set
    bool failure_reported;       // the user has been told
    ComplexityCache complexity;  // of the window's frames
    // What the coders see of this record, made once at open.
    SessionHost host{*this};
    FrameView frame_view;
    RateView rate_view;
    std::unique_ptr<WorkerPool> pool;       // worker threads of the compression core, from open to close
    std::unique_ptr<FrameWork> frame_work;  // the frame coder's records, kept from frame to frame
};

inline Session* session_of(OrvoMakeSession* s) { return reinterpret_cast<Session*>(s); }
inline OrvoMakeSession* handle_of(Session* s) {
    return reinterpret_cast<OrvoMakeSession*>(static_cast<OrvoMakeStatus*>(s));
}

enum Plane : int { kPlaneY = 0, kPlaneCr = 1, kPlaneCb = 2, kPlaneAlpha = 3 };

inline bool session_grayscale(const Session& s) { return (s.flags & kOrvoFlagGrayscale) != 0; }
inline bool session_alpha(const Session& s) { return (s.flags & kOrvoFlagAlpha) != 0; }
inline FileWriter& session_file(Session& s) { return *s.writer; }
inline std::span<uint32_t> session_index(Session& s) { return {s.index, size_t{s.announced} + 1}; }
inline OrvoTrackView session_track_view(const Session& s) {
    const TrackState* t = s.tracks;
    return {t ? &t->table : nullptr, sizeof(TrackState), s.track_count};
}

// Makes the coders' views of the session (at open, once every buffer and the
// worker pool are in place).
void session_make_views(Session& s);

// Reads and writes of the error flag: a flush on a second thread may set it.
// The first failure's reason is kept for the message the user gets.
bool session_failed(const Session& s);
void session_set_failed(Session& s, SessionFailure why = SessionFailure::kWrite);
// Tells the user (kind 2), once, why the session failed. Called on the
// caller's thread after every batch and at close.
void session_report_failure(Session& s);
// The cancel field (a caller may store an abort into it at any time).
int32_t session_cancel(const Session& s);

// Sends a message (kind 2) when a callback was given.
void session_message(Session* s, OrvoMakeCallback callback, const char* text);

// Progress report (kind 1) with the current-frame field set to `frame` first.
// A non-zero answer from the callback requests cancellation. Returns false
// when the caller has asked for an abort (cancel field 2): the frame being
// compressed must then fail.
[[nodiscard]] bool session_progress(Session& s, int32_t frame, const char* text);

// Starts the packet of the next frame to store, the oldest of the window
// shifted by `slot` (0 for the oldest): notes the write position under the
// writer lock and enters it, with the slot's key flag, in the index. False
// when the file cannot take another packet (the error flag is set).
[[nodiscard]] bool session_begin_packet(Session& s, uint32_t slot);

// Writes the rest of the packet under the writer lock: the audio packets of
// every track, then the coded planes from the session's output buffers
// (plane_bytes indexed Y, Cr, Cb, alpha; multiples of 4). Completes the index
// entries, raises the largest-packet field and counts the frame as stored.
// False (error flag set) when the file could not be written.
[[nodiscard]] bool session_write_packet(Session& s, const uint32_t plane_bytes[4]);

// Header update under the header-update side of the lock; with `commit` the
// buffer is then written out and the file committed to disk before the lock
// is released. False when the lock was not had within 250 ms (nothing
// written) or the file could not be written (the error flag is then set).
[[nodiscard]] bool session_flush(Session& s, bool commit);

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
