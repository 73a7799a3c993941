// The batch loop of the window rate control.
#include "orvomake/rate/rate_control.h"

#include "orvomake/rate/rate_model.h"
#include "orvomake/rate/window_control.h"
#include "orvomake/session/messages.h"

namespace fw {
namespace {

PlaneGeometry geometry_of(const Session& s) {
    PlaneGeometry g;
    g.luma_width = s.luma_width;
    g.luma_height = s.luma_height;
    g.chroma_width = s.chroma_width;
    g.chroma_height = s.chroma_height;
    g.chroma = !session_grayscale(s);
    g.alpha = session_alpha(s);
    return g;
}

struct WindowSums {
    uint64_t targets = 0;
    uint64_t complexity = 0;
    uint64_t frame_complexity[ORVOMAKE_WINDOW] = {};
};

WindowSums window_sums(Session& s) {
    WindowSums w;
    for (uint32_t h = 0; h < s.buffered; ++h) {
        w.targets += s.target[h];
        w.frame_complexity[h] = WindowComplexity(s, h);
        w.complexity += w.frame_complexity[h];
    }
    return w;
}

// Budget of window slot h, after the cost models have moved on a frame.
uint64_t frame_budget(Session& s, uint32_t h, int64_t window_budget, const WindowSums& w) {
    const uint32_t frames_left = s.buffered - h;
    const auto tracks = std::span<const OrvoMakeTrackState>(s.tracks, s.tracks ? s.track_count : 0);
    const uint64_t audio = AudioReservation(tracks, frames_left, s.rate_num, s.rate_den);
    const uint64_t allotment =
        FrameAllotment(window_budget, audio, w.frame_complexity[h], w.complexity, frames_left);
    for (PlaneRateModel& m : s.rate_models) RateModelUpdate(m);
    const uint64_t floor = BlockTypeFloor(s.rate_models, geometry_of(s));
    return FrameBudget(allotment, s.target[h], s.maximum[h], floor);
}

// Compresses slot h; false when the batch has to stop.
bool compress_one(Session& s, uint32_t h, int64_t& window_budget, WindowSums& w, FrameEncodeFn encode) {
    if (!session_begin_packet(s, h)) return false;
    if (!session_progress(s, static_cast<int32_t>(s.stored), kProgressCompressing)) {
        session_set_failed(s, SessionFailure::kAborted);
        return false;
    }
    const uint64_t budget = frame_budget(s, h, window_budget, w);
    uint32_t plane_bytes[4] = {};
    if (!encode(s, h, budget, plane_bytes)) {
        const bool aborted = session_cancel(s) == ORVOMAKE_ABORT;
        session_set_failed(s, aborted ? SessionFailure::kAborted : SessionFailure::kFrame);
        return false;
    }
    const uint32_t start = session_index(s)[s.stored] & ~kOrvoKeyBit;
    if (!session_write_packet(s, plane_bytes)) return false;
    const int64_t size = static_cast<int64_t>(s.file_length - start);
    window_budget -= size;
    s.balance += static_cast<int64_t>(s.target[h]) - size;
    w.complexity -= w.frame_complexity[h];
    return session_cancel(s) == ORVOMAKE_RUNNING;
}

}  // namespace

FramePlanes SessionFramePlanes(const Session& s, int32_t slot) {
    FramePlanes f;
    const bool coded[4] = {true, !session_grayscale(s), !session_grayscale(s), session_alpha(s)};
    for (int p = 0; p < 4; ++p) {
        const bool chroma = p == kPlaneCr || p == kPlaneCb;
        const uint32_t w = chroma ? s.chroma_width : s.luma_width;
        const uint32_t h = chroma ? s.chroma_height : s.luma_height;
        const uint8_t* data = slot < 0 ? s.previous[p] : s.source[p][slot];
        f.coded[p] = coded[p] && data;
        f.plane[p] = PlaneView{data, w, h, static_cast<ptrdiff_t>(w)};
    }
    return f;
}

uint64_t WindowComplexity(Session& s, uint32_t slot) {
    const uint32_t frame = s.stored + slot;
    const uint32_t entry = frame % ORVOMAKE_WINDOW;
    if (s.complexity_frame[entry] == frame + 1) return s.complexity[entry];
    const FramePlanes planes = SessionFramePlanes(s, static_cast<int32_t>(slot));
    const FramePlanes previous = SessionFramePlanes(s, static_cast<int32_t>(slot) - 1);
    const uint64_t c = FrameComplexity(planes, previous, s.key[slot] != 0);
    s.complexity[entry] = c;
    s.complexity_frame[entry] = frame + 1;
    return c;
}

void RateControlBatch(Session& s, bool final, FrameEncodeFn encode) {
    if (s.buffered == 0) return;
    WindowSums w = window_sums(s);
    int64_t window_budget = s.balance + static_cast<int64_t>(w.targets);
    const uint32_t count = final ? s.buffered : 1;
    for (uint32_t h = 0; h < count; ++h)
        if (!compress_one(s, h, window_budget, w, encode)) break;
    s.balance = ClampBalance(s.balance, w.targets);
}

}  // namespace fw
