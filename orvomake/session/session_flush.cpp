// Header updates of the session's file: explicit flushes and the periodic
// refresh after each batch.
#include "common/runtime/runtime.h"
#include "orvomake/container/orvo_container.h"
#include "orvomake/session/session.h"

namespace fw {
namespace {

constexpr uint64_t kRefreshBytes = 200000;
constexpr uint32_t kRefreshMs = 60000;

// The header update itself; the caller holds the header-update side.
bool update_header(Session& s) {
    OrvoHeaderPatch patch;
    patch.frame_count = s.stored;
    patch.largest_packet = s.largest_packet;
    patch.tracks = session_track_view(s);
    patch.index = session_index(s);
    // Between the start of a packet and its end, the entry after the last
    // stored frame already carries the next frame's key bit; the file must show
    // it as the plain end offset. Both writers of the index are held off here.
    uint32_t& end_entry = session_index(s)[s.stored];
    const uint32_t kept = end_entry;
    end_entry = kept & ~kOrvoKeyBit;
    const bool ok = OrvoHeaderUpdate(session_file(s), patch);
    end_entry = kept;
    return ok;
}

}  // namespace

bool session_flush(Session& s, bool commit) {
    bool ok = false;
    {
        const HeaderLockGuard lock(s.lock);
        if (!lock.held()) return false;
        ok = update_header(s);
        if (ok && commit) ok = FileWriterCommit(session_file(s));
    }
    if (!ok) session_set_failed(s);
    return ok;
}

void session_refresh_if_due(Session& s) {
    const uint32_t now = KVTTimerRead();
    if (s.file_length < s.next_refresh_length && now < s.next_refresh_time) return;
    s.next_refresh_length = s.file_length + kRefreshBytes;
    s.next_refresh_time = now + kRefreshMs;
    if (!session_flush(s, false)) return;
    const WriterLockGuard lock(s.lock);
    if (!FileWriterCommit(session_file(s))) session_set_failed(s);
}

}  // namespace fw

static int32_t flush_session(OrvoMakeSession* handle) {
    if (!handle) return 0;
    return fw::session_flush(*fw::session_of(handle), true) ? 1 : 0;
}

FW_API int32_t OrvoMakeFlush(OrvoMakeSession* handle) FW_NOEXCEPT try {
    return flush_session(handle);
} catch (...) {
    return 0;
}
