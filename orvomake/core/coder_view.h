// What the rate control and the frame coder see of a session: narrow views
// computed once when the session opens, and the few services the session
// offers them. They keep the coders below the session: nothing under
// orvomake/session/ is visible from here.
//
// Thread safety: a view belongs to its session; the coders use it on the
// session's thread (the frame coder's worker threads only read the planes).
#pragma once

#include <cstdint>
#include <span>

#include "orvomake/core/plane_rate_model.h"
#include "orvomake/core/track_state.h"
#include "orvomake/core/worker_pool.h"

namespace fw {

class FrameWork;

// Largest look-ahead window (preview count) of a session.
inline constexpr uint32_t kWindowFrames = 64;

// The planes of a session, indexed Y, Cr, Cb, alpha: padded sizes and which
// planes are coded.
struct PlaneLayout {
    uint32_t width[4] = {};
    uint32_t height[4] = {};
    bool coded[4] = {};
};

// Why a session failed; the first reason is the one the user reads.
enum class SessionFailure : int32_t {
    kNone = 0,
    kFrame,    // a frame could not be compressed
    kAborted,  // the caller stored an abort into the cancel field
    kWrite,    // the file could not be written
};

// Services of the session for its coders.
class CoderHost {
public:
    // Starts the packet of window slot `slot`: notes its position and key flag
    // in the index. False when the file cannot take another packet.
    [[nodiscard]] virtual bool begin_packet(uint32_t slot) = 0;
    // A progress report with the current-frame field set to `frame` (-1 for a
    // phase). False when the caller asked for an abort: the frame must fail.
    [[nodiscard]] virtual bool progress(int32_t frame, const char* text) = 0;
    // Writes the rest of the packet begun last (the sound of every track, then
    // the coded planes from the output buffers, plane_bytes indexed Y, Cr, Cb,
    // alpha) and counts the frame as stored; `packet_bytes` receives the
    // packet's size. False (the session failed) when it could not be written.
    [[nodiscard]] virtual bool write_packet(const uint32_t plane_bytes[4], uint64_t& packet_bytes) = 0;
    // Whether the session still runs (no cancel or abort requested).
    [[nodiscard]] virtual bool running() const = 0;
    // Whether the caller asked for an abort.
    [[nodiscard]] virtual bool aborted() const = 0;
    // Marks the session failed for `why` (the first reason is kept).
    virtual void fail(SessionFailure why) = 0;

protected:
    ~CoderHost() = default;
};

// The frame coder's view: the planes it reads and writes and the models it
// codes with.
struct FrameView {
    PlaneLayout layout;
    uint8_t* const* source[4] = {};          // per plane, the window's source buffers in slot order
    uint8_t* const* recon[2] = {};           // the two reconstruction sets, four planes each
    int32_t* recon_index = nullptr;          // which set holds the current reconstruction
    uint8_t* const* output = nullptr;        // the four plane bitstream buffers...
    const uint32_t* output_bytes = nullptr;  // ...and their sizes
    PlaneRateModel* rate_models = nullptr;   // four, kept across frames
    WorkerPool* pool = nullptr;              // the session's worker threads
    FrameWork* work = nullptr;               // the session's frame work area (may be null)
    CoderHost* host = nullptr;
};

// Complexities of the window's frames, kept while they stay buffered: entry
// (frame number % kWindowFrames) holds the complexity of the frame numbered
// frame[entry] - 1 (0: empty).
struct ComplexityCache {
    uint64_t value[kWindowFrames] = {};
    uint32_t frame[kWindowFrames] = {};
};

// The rate control's view: the look-ahead window, what it carries from batch
// to batch, and what the budgets are made of.
struct RateView {
    const uint32_t* buffered = nullptr;  // frames in the window (changes)
    const uint32_t* stored = nullptr;    // frames stored (the number of window slot 0)
    const uint32_t* target = nullptr;    // per window slot: target bytes...
    const uint32_t* maximum = nullptr;   // ...maximum bytes...
    const int32_t* key = nullptr;        // ...and key flag
    uint8_t* const* source[4] = {};      // per plane, the window's source buffers in slot order
    uint8_t* const* previous = nullptr;  // the planes of the frame compressed last
    PlaneLayout layout;
    std::span<const TrackState> tracks;
    uint32_t rate_num = 0, rate_den = 0;    // frame rate, reduced
    PlaneRateModel* rate_models = nullptr;  // four
    int64_t* balance = nullptr;             // carried byte balance
    ComplexityCache* complexity = nullptr;
    uint64_t* frame_error = nullptr;  // per stored frame: its reconstruction error
    CoderHost* host = nullptr;
};

}  // namespace fw
