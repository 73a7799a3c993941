// OrvoMakeClose: finishing the file and moving it to the output name, or
// deleting it.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "common/runtime/boundary.h"
#include "common/runtime/runtime.h"
#include "orvomake/core/messages.h"
#include "orvomake/session/audio_packets.h"
#include "orvomake/session/session.h"

namespace fw {
namespace {

// Commits the directory entry of a renamed file to disk.
void sync_directory_of(const char* path) {
    const char* slash = std::strrchr(path, '/');
    std::string dir = !slash ? std::string(".") : slash == path ? std::string("/") : std::string(path, slash);
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// Puts the finished temporary file under the output name. An old file under
// that name is deleted first; when it cannot be, the result keeps the
// temporary name.
void move_to_output(Session& s) {
    if (unlink(s.name) != 0 && errno != ENOENT) {
        char text[128 + 2 * sizeof(s.name)];
        std::snprintf(text, sizeof(text), kMsgOverwriteFormat, s.name, s.temp_name);
        session_message(&s, s.callback, text);
        return;
    }
    if (rename(s.temp_name, s.name) != 0) {
        session_message(&s, s.callback, kMsgRename);
        return;
    }
    sync_directory_of(s.name);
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
    keep = keep && !session_failed(s) && session_flush(s, true);

    for (uint32_t t = 0; t < s.track_count; ++t) AudioTrackRelease(s.tracks[t]);

    WriterLockAcquire(s.lock);
    FileWriter& file = session_file(s);
    uint64_t length = FileWriterLength(file);
    if (keep) {
        keep = FileWriterClose(file);
    } else {
        FileWriterAbandon(file);
    }
    if (keep) {
        move_to_output(s);
    } else {
        unlink(s.temp_name);
        length = 0;
    }
    WriterLockRelease(s.lock);

    const uint64_t bytes = s.block_bytes;
    s.~Session();
    std::memset(static_cast<void*>(&s), 0, static_cast<size_t>(bytes));
    utilfree(&s);
    return length;
}

FW_API uint64_t OrvoMakeClose(OrvoMakeSession* handle, int32_t discard) FW_NOEXCEPT {
    return fw::export_boundary<uint64_t>(0, [&] { return close_session(handle, discard); });
}
