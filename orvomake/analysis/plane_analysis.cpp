// Plane-wide analysis phases over the worker pool.
#include "orvomake/analysis/plane_analysis.h"

#include "orvomake/analysis/block_candidates.h"
#include "orvomake/analysis/motion_search.h"

namespace fw {

namespace {

// Rows at least width long keep them from overlapping; sizes must be whole 8 x 8 blocks.
bool plane_ok(const PlaneView& p) {
    return p.data && p.width >= 8 && p.height >= 8 && p.width % 8 == 0 && p.height % 8 == 0 &&
           p.stride >= static_cast<ptrdiff_t>(p.width);
}

// One phase's workers all read the same PhaseWork through the void* context.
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

// Item numbers run row by row, so item % columns and item / columns are the block's column and
// row; each item writes only its own record.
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

// The columns here count 16 x 16 areas, so the record index matches the area grid.
void area_item(void* context, uint32_t item) {
    const auto& w = *static_cast<const PhaseWork*>(context);
    AreaAnalysis& rec = w.job->areas[item];
    rec = AreaAnalysis{};
    analyse_area(w.ctx, item % w.columns, item / w.columns, rec);
}

// Item of a several-plane area job: the planes' items follow one another.
void planes_area_item(void* context, uint32_t item) {
    // Example: planes with 40 and 10 areas start at 0 and 40; item 45 stops at p = 1 and i = 5.
    // The search ends at the entry whose job is null.
    const auto* planes = static_cast<const AreaAnalysisRun::Plane*>(context);
    size_t p = 0;
    while (planes[p + 1].job && item >= planes[p + 1].first) ++p;
    const AreaAnalysisRun::Plane& plane = planes[p];
    const uint32_t i = item - plane.first;
    AreaAnalysis& rec = plane.job->areas[i];
    rec = AreaAnalysis{};
    analyse_area(plane.ctx, i % plane.columns, i / plane.columns, rec);
}

}  // namespace

// A plane too small for one complete area counts as valid but adds no items. Only a pointer to the
// job is kept, so it must stay alive until finish.
bool AreaAnalysisRun::add(const PlaneAnalysisJob& job) {
    if (!plane_job_valid(job) || !job.areas || started_ || plane_count_ == 4) return false;
    const uint32_t columns = job.source.width / 16;
    if (columns == 0 || job.source.height < 16) return true;
    Plane& plane = planes_[plane_count_++];
    plane.job = &job;
    plane.ctx = context_of(job);
    plane.columns = columns;
    plane.first = items_;
    // Planes take consecutive ranges of item numbers in the order they were added.
    items_ += plane_area_count(job.source);
    return true;
}

// After start, add refuses more planes until finish.
void AreaAnalysisRun::start() {
    if (started_) return;
    started_ = true;
    // The empty entry after the last plane ends the item function's search.
    pool_.start(items_, planes_area_item, planes_);
}

// finish waits only for a started run, then empties the list so new planes can be added.
void AreaAnalysisRun::finish() {
    if (started_) pool_.finish();
    started_ = false;
    plane_count_ = 0;
    items_ = 0;
}

// Key frames never read the reference, so it is not checked.
bool plane_job_valid(const PlaneAnalysisJob& job) {
    if (!plane_ok(job.source)) return false;
    if (job.key_frame) return true;
    return plane_ok(job.reference) && job.reference.width == job.source.width &&
           job.reference.height == job.source.height;
}

bool run_motion_search(const PlaneAnalysisJob& job, WorkerPool& pool) {
    if (!plane_job_valid(job) || !job.blocks) return false;
    // Key frames leave the block records as they are; the block analysis clears them.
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
    // A plane under 16 samples in either direction has no complete area: success with nothing
    // written.
    if (columns == 0 || job.source.height < 16) return true;
    PhaseWork w{&job, context_of(job), columns};
    pool.run(plane_area_count(job.source), area_item, &w);
    return true;
}

// Each of these overloads builds a pool for this one call and destroys it on return.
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
