// OrvoMakePutVideo and the look-ahead window: frames are converted into the
// next free slot, and a batch is compressed once the window is full or the
// last announced frame has arrived.
#include "orvomake/core/session_setup.h"
#include "orvomake/session/frame_coder.h"
#include "orvomake/session/pixel_convert.h"
#include "orvomake/session/session.h"

namespace fw {

void session_slide_window(Session& s, uint32_t done) {
    if (done == 0) return;
    if (done > s.buffered) done = s.buffered;
    const uint32_t left = s.buffered - done;
    for (int p = 0; p < 4; ++p) {
        uint8_t** src = s.source[p];
        // Buffers set free: the old previous-frame plane and the planes of every
        // compressed frame but the last, whose planes become the previous ones.
        uint8_t* freed[kWindowFrames];
        freed[0] = s.previous[p];
        for (uint32_t i = 0; i + 1 < done; ++i) freed[i + 1] = src[i];
        s.previous[p] = src[done - 1];
        for (uint32_t i = 0; i < left; ++i) src[i] = src[done + i];
        for (uint32_t i = 0; i < done; ++i) src[left + i] = freed[i];
    }
    for (uint32_t i = 0; i < left; ++i) {
        s.target[i] = s.target[done + i];
        s.maximum[i] = s.maximum[done + i];
        s.key[i] = s.key[done + i];
    }
    s.buffered = left;
}

void session_run_batch(Session& s, bool final) {
    const uint32_t before = s.stored;
    s.coder(s, final);
    const uint32_t done = s.stored - before;
    session_slide_window(s, done);
    // A coder that stores nothing without failing or being cancelled would leave
    // the window full; nothing more could be handed over safely.
    if (done == 0 && !session_failed(s) && session_cancel(s) == ORVOMAKE_RUNNING)
        session_set_failed(s, SessionFailure::kFrame);
    if (!session_failed(s)) session_refresh_if_due(s);
    session_report_failure(s);
}

}  // namespace fw

static void put_video(OrvoMakeSession* handle, uint32_t target_bytes, uint32_t maximum_bytes,
                      int32_t key_request, const void* pixels) {
    using namespace fw;
    if (!handle || !pixels) return;
    Session& s = *session_of(handle);
    if (uint64_t{s.stored} + s.buffered >= s.announced) return;
    if (session_cancel(s) != ORVOMAKE_RUNNING || session_failed(s) || s.buffered >= s.preview) return;

    const uint32_t slot = s.buffered;
    PlaneTargets planes;
    planes.y = s.source[kPlaneY][slot];
    if (!session_grayscale(s)) {
        planes.cr = s.source[kPlaneCr][slot];
        planes.cb = s.source[kPlaneCb][slot];
    }
    if (session_alpha(s)) planes.alpha = s.source[kPlaneAlpha][slot];
    planes.luma_width = s.luma_width;
    planes.luma_height = s.luma_height;
    planes.chroma_width = s.chroma_width;
    planes.chroma_height = s.chroma_height;
    ConvertFrame(static_cast<const uint8_t*>(pixels), s.pitch, s.width, s.height, planes, s.pool.get());

    *s.next_target = target_bytes;
    *s.next_maximum = maximum_bytes;
    *s.next_key = DecideKeyFrame(s.key_interval, s.key_countdown, key_request != 0) ? 1 : 0;
    s.buffered += 1;

    const bool final = s.stored + s.buffered == s.announced;
    if (s.buffered == s.preview || final) session_run_batch(s, final);
    s.next_target = &s.target[s.buffered];
    s.next_maximum = &s.maximum[s.buffered];
    s.next_key = &s.key[s.buffered];
}

FW_API void OrvoMakePutVideo(OrvoMakeSession* handle, uint32_t target_bytes, uint32_t maximum_bytes,
                             int32_t key_request, const void* pixels) FW_NOEXCEPT try {
    put_video(handle, target_bytes, maximum_bytes, key_request, pixels);
} catch (...) {
    // A frame that throws (out of memory) fails the session like any failed frame.
    if (handle) fw::session_set_failed(*fw::session_of(handle));
}
