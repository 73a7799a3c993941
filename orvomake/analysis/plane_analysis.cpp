// Plane-wide analysis phases over the worker pool.
#include "orvomake/analysis/plane_analysis.h"

#include "orvomake/analysis/block_candidates.h"
#include "orvomake/analysis/motion_search.h"

namespace fw {

namespace {

bool plane_ok(const PlaneView& p) {
    return p.data && p.width >= 8 && p.height >= 8 && p.width % 8 == 0 && p.height % 8 == 0 &&
           p.stride >= static_cast<ptrdiff_t>(p.width);
}

struct PhaseWork {
    const PlaneAnalysisJob* job;
    BlockContext ctx;
    uint32_t columns;  // items per row
};

BlockContext context_of(const PlaneAnalysisJob& job) {
    BlockContext ctx;
    ctx.source = job.source;
    ctx.reference = job.reference;
    ctx.key_frame = job.key_frame;
    ctx.costs = job.costs;
    return ctx;
}

void motion_item(void* context, uint32_t item) {
    const auto& w = *static_cast<const PhaseWork*>(context);
    BlockAnalysis& rec = w.job->blocks[item];
    rec = BlockAnalysis{};  // the first phase to touch the record in a predicted frame
    const MotionResult m =
        motion_search_block(w.ctx.source, w.ctx.reference, item % w.columns, item / w.columns);
    rec.motion_x = m.x;
    rec.motion_y = m.y;
    rec.motion_sad = m.sad;
}

void block_item(void* context, uint32_t item) {
    const auto& w = *static_cast<const PhaseWork*>(context);
    BlockAnalysis& rec = w.job->blocks[item];
    if (w.ctx.key_frame) rec = BlockAnalysis{};  // key frames have no motion search before
    analyse_block(w.ctx, item % w.columns, item / w.columns, rec);
}

void area_item(void* context, uint32_t item) {
    const auto& w = *static_cast<const PhaseWork*>(context);
    AreaAnalysis& rec = w.job->areas[item];
    rec = AreaAnalysis{};
    analyse_area(w.ctx, item % w.columns, item / w.columns, rec);
}

}  // namespace

bool plane_job_valid(const PlaneAnalysisJob& job) {
    if (!plane_ok(job.source)) return false;
    if (job.key_frame) return true;
    return plane_ok(job.reference) && job.reference.width == job.source.width &&
           job.reference.height == job.source.height;
}

bool run_motion_search(const PlaneAnalysisJob& job, WorkerPool& pool) {
    if (!plane_job_valid(job) || !job.blocks) return false;
    if (job.key_frame) return true;
    PhaseWork w{&job, context_of(job), job.source.width / 8};
    pool.run(plane_block_count(job.source), motion_item, &w);
    return true;
}

bool run_block_analysis(const PlaneAnalysisJob& job, WorkerPool& pool) {
    if (!plane_job_valid(job) || !job.blocks) return false;
    PhaseWork w{&job, context_of(job), job.source.width / 8};
    pool.run(plane_block_count(job.source), block_item, &w);
    return true;
}

bool run_area_analysis(const PlaneAnalysisJob& job, WorkerPool& pool) {
    if (!plane_job_valid(job) || !job.areas) return false;
    const uint32_t columns = job.source.width / 16;
    if (columns == 0 || job.source.height < 16) return true;
    PhaseWork w{&job, context_of(job), columns};
    pool.run(plane_area_count(job.source), area_item, &w);
    return true;
}

bool run_motion_search(const PlaneAnalysisJob& job, uint32_t processors) {
    WorkerPool pool(processors);
    return run_motion_search(job, pool);
}

bool run_block_analysis(const PlaneAnalysisJob& job, uint32_t processors) {
    WorkerPool pool(processors);
    return run_block_analysis(job, pool);
}

bool run_area_analysis(const PlaneAnalysisJob& job, uint32_t processors) {
    WorkerPool pool(processors);
    return run_area_analysis(job, pool);
}

}  // namespace fw
