// Stand-in batch coder and capturing callback for the session tests.
#include <fcntl.h>
#include <unistd.h>
#include <cstring>
#include <new>

#include "tests/session/session_test_support.h"

namespace fwtest {

// Logs every call with the session's current frame (0 without a session); any progress event runs
// the one-shot unlink, but only "Compressing" progress can trigger the scripted abort or cancel.
int32_t capture_callback(int32_t kind, OrvoMakeSession* s, const char* text) {
    CallbackScript& c = g_script;
    const int32_t frame = s ? OrvoMakeStatusOf(s)->current_frame : 0;
    c.events.push_back({kind, text ? text : "", frame});
    if (kind != ORVOMAKE_PROGRESS) return 0;
    if (!c.unlink_on_progress.empty()) {
        unlink(c.unlink_on_progress.c_str());
        c.unlink_on_progress.clear();
    }
    if (std::strcmp(text, "Compressing") != 0) return 0;
    if (frame == c.abort_at_frame) OrvoMakeStatusOf(s)->cancel = ORVOMAKE_ABORT;
    // abort_at_frame works through the status's cancel field, while cancel_at_frame works through
    // a return of 1.
    return frame == c.cancel_at_frame ? 1 : 0;
}

// Opaque gray with R = G = B = 2 * id, so ids 0 to 127 stay within a byte and frame_id_from_luma
// can recover them.
std::vector<uint32_t> gray_frame(uint32_t width, uint32_t height, int id) {
    const uint32_t g = 2u * static_cast<uint32_t>(id);
    return std::vector<uint32_t>(size_t{width} * height, 0xFF000000u | g << 16 | g << 8 | g);
}

// Inverts gray_frame by trying each id's luma in turn; gives the lowest matching id, or -1 when
// none matches.
int frame_id_from_luma(uint8_t y) {
    for (int id = 0; id < 128; ++id)
        if (fw::LumaOf(2u * id, 2u * id, 2u * id) == y) return id;
    return -1;
}

void stand_in_coder(fw::Session& s, bool final) {
    CoderLog& log = g_coder;
    log.batches.emplace_back();
    log.finals.push_back(final);
    // A non-final call codes one frame, the final call every frame still buffered.
    const uint32_t count = final ? s.buffered : 1;
    for (uint32_t h = 0; h < count; ++h) {
        // The failure switches fire when the frame about to be coded would be the second stored
        // one (stored == 1).
        if (log.throw_at_second_frame && s.stored == 1) throw std::bad_alloc();
        if (log.fail_at_second_frame && s.stored == 1) {
            fw::session_set_failed(s, fw::SessionFailure::kFrame);
            return;
        }
        if (!fw::session_begin_packet(s, h)) return;
        // After a successful flush, the index entry for this frame is read back from the temp file
        // at 44 + 4 * stored; 0xFFFFFFFF is logged when it cannot be read.
        if (log.flush_inside_packet && OrvoMakeFlush(fw::handle_of(&s)) == 1) {
            const int fd = open(s.temp_name, O_RDONLY);
            uint32_t entry = 0xFFFFFFFFu;
            const off_t at = static_cast<off_t>(44 + 4 * uint64_t{s.stored});
            if (fd >= 0 && pread(fd, &entry, 4, at) != 4) entry = 0xFFFFFFFFu;
            if (fd >= 0) close(fd);
            log.end_entries_on_disk.push_back(entry);
        }
        if (!fw::session_progress(s, static_cast<int32_t>(s.stored), "Compressing")) {
            fw::session_set_failed(s, fw::SessionFailure::kAborted);
            return;
        }
        // The first luma sample of the source frame tells which input frame is being coded.
        const int id = frame_id_from_luma(s.source[0][h][0]);
        log.batches.back().push_back(id);
        uint32_t bytes[4] = {};
        for (int p = 0; p < 4; ++p) {
            if (!s.output[p]) continue;
            // Luma gets luma_bytes, any other present plane 4 bytes; each starts with id, plane
            // number, key flag and a fixed marker byte.
            bytes[p] = p == 0 ? log.luma_bytes : 4;
            std::memset(s.output[p], 0, bytes[p]);
            const uint8_t head[4] = {static_cast<uint8_t>(id), static_cast<uint8_t>(p),
                                     static_cast<uint8_t>(s.key[h]), 0xAB};
            std::memcpy(s.output[p], head, 4);
        }
        if (!fw::session_write_packet(s, bytes)) return;
        // Stops once the session is no longer running, e.g. after the callback has set
        // ORVOMAKE_ABORT.
        if (fw::session_cancel(s) != ORVOMAKE_RUNNING) return;
    }
}

// Installs stand_in_coder, keeping the previous coder for the destructor to restore, and resets
// both logs so each test starts empty.
StandInCoder::StandInCoder() : previous_(fw::SetBatchCoder(stand_in_coder)) {
    g_coder = CoderLog{};
    g_script = CallbackScript{};
}

StandInCoder::~StandInCoder() { fw::SetBatchCoder(previous_); }

}  // namespace fwtest
