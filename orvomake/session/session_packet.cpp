// Services of the session for the frame coder: messages, progress reports and
// the two halves of writing a frame packet.
#include <atomic>
#include <cstdio>

#include "orvomake/container/orvo_container.h"
#include "orvomake/core/messages.h"
#include "orvomake/session/audio_packets.h"
#include "orvomake/session/session.h"

namespace fw {
namespace {

// The error flag is read and written as an atomic through this reference; the const_cast lets the
// const overload used by session_failed load it.
std::atomic_ref<int32_t> error_flag(const Session& s) {
    return std::atomic_ref<int32_t>(const_cast<int32_t&>(s.error));
}
std::atomic_ref<int32_t> cancel_field(Session& s) { return std::atomic_ref<int32_t>(s.cancel); }

}  // namespace

bool session_failed(const Session& s) { return error_flag(s).load() != 0; }

// Only the first failure is recorded: the compare-exchange succeeds only while the reason is still
// kNone, so later calls keep the first reason and its frame but still raise the error flag. The
// frame stored is s.stored at that moment, i.e. the zero-based index of the frame being written.
void session_set_failed(Session& s, SessionFailure why) {
    int32_t none = static_cast<int32_t>(SessionFailure::kNone);
    if (std::atomic_ref<int32_t>(s.failure).compare_exchange_strong(none, static_cast<int32_t>(why)))
        std::atomic_ref<uint32_t>(s.failure_frame).store(s.stored);
    // The flag is raised after the reason and frame are stored, and all these atomics are
    // sequentially consistent, so a thread that sees the flag also sees the reason.
    error_flag(s).store(1);
}

// Reports at most once per session. The +1 turns the zero-based index into a frame number: a
// failure while s.stored was 4 is reported as frame 5.
void session_report_failure(Session& s) {
    if (!session_failed(s) || s.failure_reported) return;
    s.failure_reported = true;
    const uint32_t frame = std::atomic_ref<uint32_t>(s.failure_frame).load() + 1;
    char text[128];
    switch (static_cast<SessionFailure>(std::atomic_ref<int32_t>(s.failure).load())) {
        case SessionFailure::kFrame:
            std::snprintf(text, sizeof text, kMsgFrameFailed, frame);
            break;
        case SessionFailure::kAborted:
            std::snprintf(text, sizeof text, kMsgAborted, frame);
            break;
        case SessionFailure::kNone:  // the flag was set by a caller through the handle
        case SessionFailure::kWrite:
            std::snprintf(text, sizeof text, "%s", kMsgWriteFailed);
            break;
    }
    session_message(&s, s.callback, text);
}
int32_t session_cancel(const Session& s) { return cancel_field(const_cast<Session&>(s)).load(); }

void session_message(Session* s, OrvoMakeCallback callback, const char* text) {
    if (callback) callback(ORVOMAKE_MESSAGE, s ? handle_of(s) : nullptr, text);
}

// A nonzero callback return only turns RUNNING into CANCEL. The result is false only for ABORT, so
// after a cancel the caller is still told to go on.
bool session_progress(Session& s, int32_t frame, const char* text) {
    s.current_frame = frame;
    if (s.callback && s.callback(ORVOMAKE_PROGRESS, handle_of(&s), text) != 0) {
        // A cancel request never replaces an abort the caller stored.
        int32_t running = ORVOMAKE_RUNNING;
        cancel_field(s).compare_exchange_strong(running, ORVOMAKE_CANCEL);
    }
    return cancel_field(s).load() != ORVOMAKE_ABORT;
}

// The slot must lie inside the buffered window, and an announced frame must still be unstored. The
// start offset is read and recorded in the index under s.lock, the lock write_packet holds while
// appending, so the position cannot move between the tell and the record. It must fit 32 bits and
// be a multiple of 4.
bool session_begin_packet(Session& s, uint32_t slot) {
    if (s.stored >= s.announced || slot >= s.buffered) {
        session_set_failed(s);
        return false;
    }
    bool ok = false;
    {
        const WriterLockGuard lock(s.lock);
        const uint64_t start = FileWriterTell(session_file(s));
        ok = start <= 0xFFFFFFFFull && start % 4 == 0;
        if (ok) OrvoIndexBegin(session_index(s), s.stored, static_cast<uint32_t>(start), s.key[slot] != 0);
    }
    if (!ok) session_set_failed(s);
    return ok;
}

bool session_write_packet(Session& s, const uint32_t plane_bytes[4]) {
    const bool gray = session_grayscale(s), alpha = session_alpha(s);
    // Luma is always checked, chroma only in colour sessions, alpha only when present; a grayscale
    // session without alpha checks plane 0 alone.
    const bool coded[4] = {true, !gray, !gray, alpha};
    for (int p = 0; p < 4; ++p) {
        // A plane that would not fit its buffer, or breaks the 4-byte framing,
        // cannot be written.
        if (coded[p] && (plane_bytes[p] > s.output_bytes[p] || plane_bytes[p] % 4 != 0)) {
            session_set_failed(s, SessionFailure::kFrame);
            return false;
        }
    }
    if (s.stored >= s.announced) {
        session_set_failed(s);
        return false;
    }
    FileWriter& file = session_file(s);
    const uint32_t k = s.stored;
    const std::span<uint32_t> index = session_index(s);
    const uint8_t* const planes[4] = {s.output[0], s.output[1], s.output[2], s.output[3]};

    bool ok = false;
    {
        const WriterLockGuard lock(s.lock);
        // The start comes from the entry begin_packet recorded for frame k, with the key bit
        // masked off, so begin_packet must have run for this frame first.
        const uint32_t start = index[k] & ~kOrvoKeyBit;
        // Audio packets are written ahead of the video data within the same locked span, so they
        // fall inside this frame's packet.
        ok = AudioWritePackets(s) && OrvoWriteVideo(file, s.flags, planes, plane_bytes);
        const uint64_t end = FileWriterTell(file);
        ok = ok && end <= 0xFFFFFFFFull && end >= start;
        if (ok) {
            OrvoIndexEnd(index, k, static_cast<uint32_t>(end));
            // A packet from offset 4096 to 10240 gives size 6144, which may raise largest_packet.
            const uint32_t size = static_cast<uint32_t>(end) - start;
            if (size > s.largest_packet) s.largest_packet = size;
            s.file_length = end;
            // s.stored advances only on success, so after a failure it still names the frame that
            // failed.
            s.stored = k + 1;
        }
    }
    if (!ok) session_set_failed(s);
    return ok;
}

bool SessionHost::begin_packet(uint32_t slot) { return session_begin_packet(s_, slot); }
bool SessionHost::progress(int32_t frame, const char* text) { return session_progress(s_, frame, text); }
bool SessionHost::running() const { return session_cancel(s_) == ORVOMAKE_RUNNING; }
bool SessionHost::aborted() const { return session_cancel(s_) == ORVOMAKE_ABORT; }
void SessionHost::fail(SessionFailure why) { session_set_failed(s_, why); }

bool SessionHost::write_packet(const uint32_t plane_bytes[4], uint64_t& packet_bytes) {
    // The start is read before the write because session_write_packet advances s.stored.
    // packet_bytes then counts audio and video: start 4096 and a new file length of 10240 give
    // 6144.
    const uint32_t start = session_index(s_)[s_.stored] & ~kOrvoKeyBit;
    if (!session_write_packet(s_, plane_bytes)) return false;
    packet_bytes = s_.file_length - start;
    return true;
}

void session_make_views(Session& s) {
    PlaneLayout layout;
    const bool gray = session_grayscale(s), alpha = session_alpha(s);
    // The views hold pointers into the session: source[p] points at the slot arrays that
    // session_slide_window rotates in place, and buffered and stored are read live.
    for (int p : {kPlaneY, kPlaneCr, kPlaneCb, kPlaneAlpha}) {
        const bool chroma = p == kPlaneCr || p == kPlaneCb;
        layout.width[p] = chroma ? s.chroma_width : s.luma_width;
        layout.height[p] = chroma ? s.chroma_height : s.luma_height;
        layout.coded[p] = p == kPlaneAlpha ? alpha : !(chroma && gray);
    }

    FrameView& f = s.frame_view;
    f.layout = layout;
    for (int p = 0; p < 4; ++p) f.source[p] = s.source[p];
    f.recon[0] = s.recon[0];
    f.recon[1] = s.recon[1];
    f.recon_index = &s.recon_index;
    f.output = s.output;
    f.output_bytes = s.output_bytes;
    f.rate_models = s.rate_models;
    f.pool = s.pool.get();
    f.work = s.frame_work.get();
    f.host = &s.host;

    RateView& r = s.rate_view;
    r.buffered = &s.buffered;
    r.stored = &s.stored;
    r.target = s.target;
    r.maximum = s.maximum;
    r.key = s.key;
    for (int p = 0; p < 4; ++p) r.source[p] = s.source[p];
    r.previous = s.previous;
    r.layout = layout;
    // A null track array yields an empty span whatever track_count holds.
    r.tracks = std::span<const TrackState>(s.tracks, s.tracks ? s.track_count : 0);
    r.rate_num = s.rate_num;
    r.rate_den = s.rate_den;
    r.rate_models = s.rate_models;
    r.balance = &s.balance;
    r.complexity = &s.complexity;
    r.frame_error = s.frame_error;
    r.host = &s.host;
}

}  // namespace fw
