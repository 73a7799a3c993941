// OrvoMakeClose: finishing the file and moving it to the output name, or
// deleting it.
#include <cstring>
#include <string>

#include "common/runtime/runtime.h"
#include "orvomake/core/messages.h"
#include "orvomake/session/audio_packets.h"
#include "orvomake/session/session.h"

namespace fw {
namespace {

// Puts the finished temporary file under the output name with one atomic
// move; an old file there is replaced by it, never deleted first. When the
// move fails the result keeps the temporary name and the user is told why.
// False when the file could not be kept at all.
bool move_to_output(Session& s) {
    const PublishResult moved = s.publish.Commit();
    if (moved) return true;
    if (moved.error == PublishError::kNotMoved) session_message(&s, s.callback, kMsgRename);
    session_message(&s, s.callback, PublishErrorText(moved, s.name).c_str());
    return !s.publish.temp().empty();
}

}  // namespace
}  // namespace fw

static uint64_t close_session(OrvoMakeSession* handle, int32_t discard) {
    using namespace fw;
    if (!handle) return 0;
    Session& s = *session_of(handle);

    bool keep = discard == 0 && !session_failed(s);
    if (keep && session_cancel(s) == ORVOMAKE_RUNNING && s.buffered > 0) session_run_batch(s, true);
    // The final header update; the file is only kept when it is complete.
    keep = keep && !session_failed(s);
    if (keep && !session_flush(s, true)) session_set_failed(s, SessionFailure::kWrite);
    keep = keep && !session_failed(s);

    for (uint32_t t = 0; t < s.track_count; ++t) AudioTrackRelease(s.tracks[t]);

    WriterLockAcquire(s.lock);
    FileWriter& file = session_file(s);
    uint64_t length = FileWriterLength(file);
    if (keep) {
        keep = FileWriterClose(file);
        if (!keep) session_set_failed(s, SessionFailure::kWrite);
    } else {
        FileWriterAbandon(file);
    }
    session_report_failure(s);
    if (keep) keep = move_to_output(s);
    if (!keep && file.reason != 0) {
        // The system's reason: a full disk and a lost drive read alike otherwise.
        const std::string text =
            std::string("Couldn't write ") + s.name + ": " + std::strerror(file.reason) + ".";
        session_message(&s, s.callback, text.c_str());
    }
    if (!keep) {
        s.publish.Abandon();
        length = 0;
    }
    WriterLockRelease(s.lock);

    const uint64_t bytes = s.block_bytes;
    s.~Session();
    std::memset(static_cast<void*>(&s), 0, static_cast<size_t>(bytes));
    utilfree(&s);
    return length;
}

FW_API uint64_t OrvoMakeClose(OrvoMakeSession* handle, int32_t discard) FW_NOEXCEPT try {
    return close_session(handle, discard);
} catch (...) {
    return 0;
}
