// The batch loop of the window rate control.
#include "orvomake/rate/rate_control.h"

#include "orvomake/core/messages.h"
#include "orvomake/rate/rate_model.h"
#include "orvomake/rate/window_control.h"

namespace fw {
namespace {

// Chroma size and the chroma flag come from plane 1 alone and the alpha flag from plane 3; plane
// 2's entries are not read.
PlaneGeometry geometry_of(const PlaneLayout& l) {
    PlaneGeometry g;
    g.luma_width = l.width[0];
    g.luma_height = l.height[0];
    g.chroma_width = l.width[1];
    g.chroma_height = l.height[1];
    g.chroma = l.coded[1];
    g.alpha = l.coded[3];
    return g;
}

// frame_complexity keeps each slot's own value so that compress_one can take it back out of
// complexity once that slot is coded, leaving complexity as the sum over the frames still to come.
struct WindowSums {
    uint64_t targets = 0;
    uint64_t complexity = 0;
    uint64_t frame_complexity[kWindowFrames] = {};
};

WindowSums window_sums(const RateView& v) {
    WindowSums w;
    // Reads *v.buffered slots into a kWindowFrames array, so the buffered count must not exceed
    // kWindowFrames.
    for (uint32_t h = 0; h < *v.buffered; ++h) {
        w.targets += v.target[h];
        w.frame_complexity[h] = WindowComplexity(v, h);
        w.complexity += w.frame_complexity[h];
    }
    return w;
}

// Budget of window slot h, after the cost models have moved on a frame.
uint64_t frame_budget(const RateView& v, uint32_t h, int64_t window_budget, const WindowSums& w) {
    // frames_left counts slot h and every slot after it: with 5 buffered frames and h = 2 it is 3.
    const uint32_t frames_left = *v.buffered - h;
    const uint64_t audio = AudioReservation(v.tracks, frames_left, v.rate_num, v.rate_den);
    const uint64_t allotment =
        FrameAllotment(window_budget, audio, w.frame_complexity[h], w.complexity, frames_left);
    // The four plane models move on before the floor is read, so the floor uses this frame's
    // costs; each call shifts the histories, so frame_budget must run exactly once per coded
    // frame.
    for (int p = 0; p < 4; ++p) RateModelUpdate(v.rate_models[p]);
    const uint64_t floor = BlockTypeFloor(v.rate_models, geometry_of(v.layout));
    return FrameBudget(allotment, v.target[h], v.maximum[h], floor);
}

// Compresses slot h; false when the batch has to stop.
bool compress_one(const RateView& v, const FrameView& f, uint32_t h, int64_t& window_budget, WindowSums& w,
                  FrameEncodeFn encode) {
    CoderHost& host = *v.host;
    // A refused packet stops the batch without calling host.fail here.
    if (!host.begin_packet(h)) return false;
    const uint32_t frame = *v.stored;
    if (!host.progress(static_cast<int32_t>(frame), kProgressCompressing)) {
        host.fail(SessionFailure::kAborted);
        return false;
    }
    const uint64_t budget = frame_budget(v, h, window_budget, w);
    FrameCoded coded;
    // The budget is final here; the encoder gets it together with the slot's key flag from v.key.
    if (!encode(f, h, v.key[h] != 0, budget, coded)) {
        host.fail(host.aborted() ? SessionFailure::kAborted : SessionFailure::kFrame);
        return false;
    }
    // The error is stored under the frame number read at the top of this call, before the packet
    // is written.
    v.frame_error[frame] = coded.error;
    uint64_t packet = 0;
    if (!host.write_packet(coded.plane_bytes, packet)) return false;
    const auto size = static_cast<int64_t>(packet);
    // Later slots share what the actual size left; the balance gains target minus size, so target
    // 1000 and a 1200-byte packet move it by -200.
    window_budget -= size;
    *v.balance += static_cast<int64_t>(v.target[h]) - size;
    w.complexity -= w.frame_complexity[h];
    // Returning running() stops the batch only after this frame's packet has been written.
    return host.running();
}

}  // namespace

// Each plane's pitch is its width; a plane counts as coded only when the layout codes it and its
// data pointer is non-null.
FramePlanes WindowFramePlanes(const RateView& v, int32_t slot) {
    FramePlanes f;
    for (int p = 0; p < 4; ++p) {
        const uint32_t w = v.layout.width[p], h = v.layout.height[p];
        const uint8_t* data = slot < 0 ? v.previous[p] : v.source[p][slot];
        f.coded[p] = v.layout.coded[p] && data;
        f.plane[p] = PlaneView{data, w, h, static_cast<ptrdiff_t>(w)};
    }
    return f;
}

// Entries are indexed by frame modulo the window and tagged with frame + 1, so a zeroed entry
// never matches frame 0; slot 0 measures against the previous frame through slot -1.
uint64_t WindowComplexity(const RateView& v, uint32_t slot) {
    const uint32_t frame = *v.stored + slot;
    const uint32_t entry = frame % kWindowFrames;
    ComplexityCache& cache = *v.complexity;
    if (cache.frame[entry] == frame + 1) return cache.value[entry];
    const FramePlanes planes = WindowFramePlanes(v, static_cast<int32_t>(slot));
    const FramePlanes previous = WindowFramePlanes(v, static_cast<int32_t>(slot) - 1);
    const uint64_t c = FrameComplexity(planes, previous, v.key[slot] != 0);
    cache.value[entry] = c;
    cache.frame[entry] = frame + 1;
    return c;
}

// The window budget is the carried balance plus every buffered target: balance -500 and targets
// 6000 give 5500. Without final only slot 0 is coded, and the balance is clamped even when the
// loop breaks early.
void RateControlBatch(const RateView& v, const FrameView& f, bool final, FrameEncodeFn encode) {
    const uint32_t buffered = *v.buffered;
    if (buffered == 0) return;
    WindowSums w = window_sums(v);
    int64_t window_budget = *v.balance + static_cast<int64_t>(w.targets);
    const uint32_t count = final ? buffered : 1;
    for (uint32_t h = 0; h < count; ++h)
        if (!compress_one(v, f, h, window_budget, w, encode)) break;
    *v.balance = ClampBalance(*v.balance, w.targets);
}

}  // namespace fw
