// The phases of one frame.
#include "orvomake/frame/frame_encoder.h"

#include <memory>
#include <new>

#include "orvomake/analysis/plane_analysis.h"
#include "orvomake/frame/frame_work.h"
#include "orvomake/frame/phase_texts.h"
#include "orvomake/frame/plane_output.h"
#include "orvomake/rate/allocation.h"
#include "orvomake/rate/color_cost.h"
#include "orvomake/rate/merging.h"
#include "orvomake/rate/rate_model.h"

namespace fw {
namespace {

enum : int { kPlaneY = 0, kPlaneCr = 1, kPlaneCb = 2, kPlaneAlpha = 3 };
constexpr int kPlanes[4] = {kPlaneY, kPlaneCr, kPlaneCb, kPlaneAlpha};

// Everything one frame reads: its planes, the references and the layout.
struct FrameInput {
    bool key = true;
    FrameLayout layout;
    PlaneView source[4];
    PlaneView reference[4];
};

FrameInput frame_input(const FrameView& v, uint32_t slot, bool key) {
    FrameInput in;
    in.key = key;
    for (int p : kPlanes) {
        const uint32_t w = v.layout.width[p], h = v.layout.height[p];
        in.layout.width[p] = w;
        in.layout.height[p] = h;
        in.layout.coded[p] = v.layout.coded[p];
        // The alpha plane is coded with 8 x 8 blocks only.
        in.layout.merged[p] = in.layout.coded[p] && p != kPlaneAlpha;
        in.source[p] = PlaneView{v.source[p][slot], w, h, static_cast<ptrdiff_t>(w)};
        in.reference[p] = PlaneView{v.recon[*v.recon_index][p], w, h, static_cast<ptrdiff_t>(w)};
    }
    return in;
}

// A phase report; false when the frame has to stop (abort).
bool phase(const FrameView& v, const char* text) { return v.host->progress(-1, text); }

PlaneAnalysisJob analysis_job(const FrameView& v, const FrameInput& in, const FrameWork& work, int p) {
    PlaneAnalysisJob job;
    job.source = in.source[p];
    job.reference = in.reference[p];
    job.key_frame = in.key;
    job.costs = RateModelCosts(v.rate_models[p]);
    job.blocks = work.plane(p).blocks.data();
    job.areas = work.plane(p).areas.data();
    return job;
}

bool analyse_blocks(const FrameView& v, const FrameInput& in, const FrameWork& work) {
    for (int p : kPlanes) {
        if (!in.layout.coded[p]) continue;
        if (!phase(v, kPhaseAnalyse[p])) return false;
        const PlaneAnalysisJob job = analysis_job(v, in, work, p);
        if (!run_motion_search(job, *v.pool) || !run_block_analysis(job, *v.pool)) return false;
    }
    return true;
}

// The area analysis runs on the pool's threads while this thread allocates
// the block budget: the allocation reads and writes block records only, the
// area analysis area records only. The merging then waits for the areas.
bool analyse_areas_and_allocate(const FrameView& v, const FrameInput& in, FrameWork& work, uint64_t budget) {
    PlaneAnalysisJob jobs[4];
    AreaAnalysisRun areas(*v.pool);
    for (int p : kPlanes) {
        if (!in.layout.coded[p] || p == kPlaneCb) continue;  // Cb runs in the Cr phase
        if (!phase(v, kPhaseAnalyseHigh[p])) return false;
        // Alpha areas take no part in merging, so they are not analysed.
        if (p == kPlaneAlpha) continue;
        for (int q : {p, p == kPlaneCr ? int{kPlaneCb} : -1}) {
            if (q < 0 || work.plane(q).areas.empty()) continue;
            jobs[q] = analysis_job(v, in, work, q);
            if (!areas.add(jobs[q])) return false;
        }
    }
    areas.start();
    if (!phase(v, kPhaseAllocate)) return false;
    if (!Allocate(work.all_blocks(), budget, work.queue())) return false;
    areas.finish();
    return true;
}

bool merge(const FrameView& v, const FrameInput& in, FrameWork& work, uint64_t budget) {
    if (!phase(v, kPhaseMerge)) return false;
    uint64_t outside = 0;
    for (int p : kPlanes) {
        if (!in.layout.coded[p]) continue;
        AddFourBlockCandidates(work.plane(p));
        outside += BitsOutsideAreas(work.plane(p));
    }
    return Allocate(work.all_areas(), AreaBudget(budget, outside), work.queue());
}

// The coded planes, largest first: the thread that takes the luma plane is
// busy while the others share the smaller planes.
int planes_by_size(const FrameInput& in, int order[4]) {
    int n = 0;
    for (int p : {kPlaneY, kPlaneAlpha, kPlaneCr, kPlaneCb})
        if (in.layout.coded[p]) order[n++] = p;
    return n;
}

struct ColorCostWork {
    const FrameView* v;
    const FrameInput* in;
    int order[4];
};

void color_cost_item(void* context, uint32_t item) {
    const auto& w = *static_cast<const ColorCostWork*>(context);
    const int p = w.order[item];
    ColorCostEstimate(w.v->rate_models[p], w.in->source[p], w.in->key ? nullptr : &w.in->reference[p]);
}

// Each plane's estimate reads only that plane and sets only its own model.
void estimate_color_costs(const FrameView& v, const FrameInput& in) {
    ColorCostWork w{&v, &in, {}};
    const int n = planes_by_size(in, w.order);
    v.pool->run(static_cast<uint32_t>(n), color_cost_item, &w);
}

struct PlaneWriteWork {
    const FrameView* v;
    const FrameInput* in;
    FrameWork* work;
    int next;  // the reconstruction set being written
    int order[4];
    PlaneOutput out[4];
};

void write_item(void* context, uint32_t item) {
    auto& w = *static_cast<PlaneWriteWork*>(context);
    const int p = w.order[item];
    const FrameView& v = *w.v;
    PlaneDecisions(w.work->plane(p), w.work->decisions(p));
    w.out[p] = WritePlane(w.work->writer(p), w.in->source[p], w.in->reference[p], w.work->decisions(p),
                          v.recon[w.next][p], {v.output[p], v.output_bytes[p]});
}

bool encode_planes(const FrameView& v, const FrameInput& in, FrameWork& work, FrameCoded& coded) {
    // The phases are reported in plane order before the planes are written;
    // every plane has its own decisions, writer, output and reconstruction,
    // so they are written at the same time.
    for (int p : kPlanes)
        if (in.layout.coded[p] && !phase(v, kPhaseEncode[p])) return false;
    PlaneWriteWork w{&v, &in, &work, 1 - *v.recon_index, {}, {}};
    const int n = planes_by_size(in, w.order);
    v.pool->run(static_cast<uint32_t>(n), write_item, &w);
    uint64_t error = 0;
    for (int p : kPlanes) {
        if (!in.layout.coded[p]) continue;
        if (!w.out[p].ok) return false;
        coded.plane_bytes[p] = w.out[p].bytes;
        error += w.out[p].error;
    }
    // The frame is complete: its reconstruction becomes the reference and the
    // models learn what the writer spent.
    *v.recon_index = w.next;
    coded.error = error;
    for (int p : kPlanes)
        if (in.layout.coded[p]) RateModelRecord(v.rate_models[p], w.out[p].stats);
    return true;
}

bool encode(const FrameView& v, uint32_t slot, bool key, uint64_t budget, FrameCoded& coded) {
    const FrameInput in = frame_input(v, slot, key);
    // The session's work area serves frame after frame; without one the
    // frame makes its own.
    std::unique_ptr<FrameWork> own;
    if (!v.work) own = std::make_unique<FrameWork>();
    FrameWork& work = v.work ? *v.work : *own;
    if (!work.init(in.layout)) return false;
    estimate_color_costs(v, in);
    return analyse_blocks(v, in, work) && analyse_areas_and_allocate(v, in, work, budget) &&
           merge(v, in, work, budget) && encode_planes(v, in, work, coded);
}

}  // namespace

bool FrameEncode(const FrameView& v, uint32_t slot, bool key, uint64_t budget, FrameCoded& out) {
    if (slot >= kWindowFrames || !v.source[0][slot]) return false;
    try {
        return encode(v, slot, key, budget, out);
    } catch (const std::bad_alloc&) {
        return false;  // the work area could not be had
    }
}

}  // namespace fw
