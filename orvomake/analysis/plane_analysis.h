// The analysis phases of one plane, each spread over the worker threads: the
// motion search (non-key frames), the 8 x 8 block analysis and the 16 x 16
// area analysis.
#pragma once

#include <cstdint>

#include "orvomake/analysis/analysis_types.h"
#include "orvomake/analysis/block_candidates.h"
#include "orvomake/core/worker_pool.h"

namespace fw {

struct PlaneAnalysisJob {
    PlaneView source;
    PlaneView reference;  // same size as source; ignored in key frames
    bool key_frame = true;
    CostModel costs;
    BlockAnalysis* blocks = nullptr;  // (width / 8) x (height / 8), row by row
    AreaAnalysis* areas = nullptr;    // (width / 16) x (height / 16), row by row
};

inline uint32_t plane_block_count(const PlaneView& p) { return (p.width / 8) * (p.height / 8); }
inline uint32_t plane_area_count(const PlaneView& p) { return (p.width / 16) * (p.height / 16); }

// Whether the job's planes can be analysed: sizes positive multiples of 8,
// rows at least as long as the width, and in non-key frames a reference of
// the same size.
[[nodiscard]] bool plane_job_valid(const PlaneAnalysisJob& job);

// Each phase runs on a worker pool (a session's) or, given a processor count,
// on a pool made for the one run; the results are the same either way.
// A record starts afresh in the first phase that fills it (the motion search
// in non-key frames, the block analysis in key frames, the area analysis for
// areas), so the arrays may hold another frame's records before.

// Motion search of every block; stores motion_x, motion_y and motion_sad in
// job.blocks. Key frames run none. Returns false for an invalid job.
[[nodiscard]] bool run_motion_search(const PlaneAnalysisJob& job, WorkerPool& pool);
[[nodiscard]] bool run_motion_search(const PlaneAnalysisJob& job, uint32_t processors);

// Candidates of every 8 x 8 block into job.blocks (after run_motion_search in
// non-key frames).
[[nodiscard]] bool run_block_analysis(const PlaneAnalysisJob& job, WorkerPool& pool);
[[nodiscard]] bool run_block_analysis(const PlaneAnalysisJob& job, uint32_t processors);

// Scaled-block candidates of every complete 16 x 16 area into job.areas.
[[nodiscard]] bool run_area_analysis(const PlaneAnalysisJob& job, WorkerPool& pool);
[[nodiscard]] bool run_area_analysis(const PlaneAnalysisJob& job, uint32_t processors);

// The area analysis of several planes as one job of the pool, started and
// finished apart: the caller may meanwhile work on anything the areas do not
// touch (the block records, for one). The results are those of
// run_area_analysis on each plane.
class AreaAnalysisRun {
public:
    explicit AreaAnalysisRun(WorkerPool& pool) : pool_(pool) {}
    ~AreaAnalysisRun() { finish(); }
    AreaAnalysisRun(const AreaAnalysisRun&) = delete;
    AreaAnalysisRun& operator=(const AreaAnalysisRun&) = delete;

    // Adds a plane (at most four, before start); false for an invalid job.
    [[nodiscard]] bool add(const PlaneAnalysisJob& job);
    void start();
    // Returns when every area is analysed.
    void finish();

    struct Plane {
        const PlaneAnalysisJob* job = nullptr;
        BlockContext ctx;
        uint32_t columns = 0;  // areas per row
        uint32_t first = 0;    // number of its first item
    };

private:
    WorkerPool& pool_;
    Plane planes_[5];  // the entry after the last plane stays empty
    uint32_t plane_count_ = 0;
    uint32_t items_ = 0;
    bool started_ = false;
};

}  // namespace fw
