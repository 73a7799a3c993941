// The phases of one frame.
#include "orvomake/frame/frame_encoder.h"

#include <new>

#include "orvomake/analysis/plane_analysis.h"
#include "orvomake/frame/frame_work.h"
#include "orvomake/frame/phase_texts.h"
#include "orvomake/frame/plane_output.h"
#include "orvomake/rate/allocation.h"
#include "orvomake/rate/color_cost.h"
#include "orvomake/rate/merging.h"
#include "orvomake/rate/rate_model.h"
#include "orvomake/session/processor_count.h"

namespace fw {
namespace {

constexpr int kPlanes[4] = {kPlaneY, kPlaneCr, kPlaneCb, kPlaneAlpha};

// Everything one frame reads: its planes, the references and the layout.
struct FrameInput {
    bool key = true;
    uint32_t processors = 1;
    FrameLayout layout;
    PlaneView source[4];
    PlaneView reference[4];
};

FrameInput frame_input(const Session& s, uint32_t slot) {
    FrameInput in;
    in.key = s.key[slot] != 0;
    in.processors = static_cast<uint32_t>(ProcessorCount());
    const bool gray = session_grayscale(s);
    for (int p : kPlanes) {
        const bool chroma = p == kPlaneCr || p == kPlaneCb;
        const uint32_t w = chroma ? s.chroma_width : s.luma_width;
        const uint32_t h = chroma ? s.chroma_height : s.luma_height;
        in.layout.width[p] = w;
        in.layout.height[p] = h;
        in.layout.coded[p] = p == kPlaneAlpha ? session_alpha(s) : !(chroma && gray);
        // The alpha plane is coded with 8 x 8 blocks only.
        in.layout.merged[p] = in.layout.coded[p] && p != kPlaneAlpha;
        in.source[p] = PlaneView{s.source[p][slot], w, h, static_cast<ptrdiff_t>(w)};
        in.reference[p] = PlaneView{s.recon[s.recon_index][p], w, h, static_cast<ptrdiff_t>(w)};
    }
    return in;
}

// A phase report; false when the frame has to stop (abort).
bool phase(Session& s, const char* text) { return session_progress(s, -1, text); }

PlaneAnalysisJob analysis_job(const Session& s, const FrameInput& in, const FrameWork& work, int p) {
    PlaneAnalysisJob job;
    job.source = in.source[p];
    job.reference = in.reference[p];
    job.key_frame = in.key;
    job.costs = RateModelCosts(s.rate_models[p]);
    job.blocks = work.plane(p).blocks.data();
    job.areas = work.plane(p).areas.data();
    return job;
}

bool analyse_blocks(Session& s, const FrameInput& in, const FrameWork& work) {
    for (int p : kPlanes) {
        if (!in.layout.coded[p]) continue;
        if (!phase(s, kPhaseAnalyse[p])) return false;
        const PlaneAnalysisJob job = analysis_job(s, in, work, p);
        if (!run_motion_search(job, in.processors) || !run_block_analysis(job, in.processors)) return false;
    }
    return true;
}

bool analyse_areas(Session& s, const FrameInput& in, const FrameWork& work) {
    for (int p : kPlanes) {
        if (!in.layout.coded[p] || p == kPlaneCb) continue;  // Cb runs in the Cr phase
        if (!phase(s, kPhaseAnalyseHigh[p])) return false;
        // Alpha areas take no part in merging, so they are not analysed.
        if (p == kPlaneAlpha) continue;
        for (int q : {p, p == kPlaneCr ? int{kPlaneCb} : -1}) {
            if (q < 0 || work.plane(q).areas.empty()) continue;
            if (!run_area_analysis(analysis_job(s, in, work, q), in.processors)) return false;
        }
    }
    return true;
}

bool allocate_and_merge(Session& s, const FrameInput& in, FrameWork& work, uint64_t budget) {
    if (!phase(s, kPhaseAllocate)) return false;
    if (!Allocate(work.all_blocks(), budget, work.queue())) return false;
    if (!phase(s, kPhaseMerge)) return false;
    uint64_t outside = 0;
    for (int p : kPlanes) {
        if (!in.layout.coded[p]) continue;
        AddFourBlockCandidates(work.plane(p));
        outside += BitsOutsideAreas(work.plane(p));
    }
    return Allocate(work.all_areas(), AreaBudget(budget, outside), work.queue());
}

bool encode_planes(Session& s, const FrameInput& in, FrameWork& work, uint32_t plane_bytes[4]) {
    const int next = 1 - s.recon_index;
    uint64_t error = 0;
    PlaneWriteStat stats[4][kStatKinds];
    for (int p : kPlanes) {
        if (!in.layout.coded[p]) continue;
        if (!phase(s, kPhaseEncode[p])) return false;
        PlaneDecisions(work.plane(p), work.decisions(p));
        const PlaneOutput out = WritePlane(work.writer(), in.source[p], in.reference[p], work.decisions(p),
                                           s.recon[next][p], {s.output[p], s.output_bytes[p]});
        if (!out.ok) return false;
        plane_bytes[p] = out.bytes;
        error += out.error;
        std::copy(std::begin(out.stats), std::end(out.stats), stats[p]);
    }
    // The frame is complete: its reconstruction becomes the reference and the
    // models learn what the writer spent.
    s.recon_index = next;
    s.frame_error[s.stored] = error;
    for (int p : kPlanes)
        if (in.layout.coded[p]) RateModelRecord(s.rate_models[p], stats[p]);
    return true;
}

bool encode(Session& s, uint32_t slot, uint64_t budget, uint32_t plane_bytes[4]) {
    const FrameInput in = frame_input(s, slot);
    FrameWork work;
    if (!work.init(in.layout)) return false;
    for (int p : kPlanes)
        if (in.layout.coded[p])
            ColorCostEstimate(s.rate_models[p], in.source[p], in.key ? nullptr : &in.reference[p]);
    return analyse_blocks(s, in, work) && analyse_areas(s, in, work) &&
           allocate_and_merge(s, in, work, budget) && encode_planes(s, in, work, plane_bytes);
}

}  // namespace

bool FrameEncode(Session& s, uint32_t slot, uint64_t budget, uint32_t plane_bytes[4]) {
    if (slot >= s.buffered) return false;
    try {
        return encode(s, slot, budget, plane_bytes);
    } catch (const std::bad_alloc&) {
        return false;  // the work area could not be had
    }
}

}  // namespace fw
