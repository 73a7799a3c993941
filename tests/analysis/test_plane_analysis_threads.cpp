// Worker threads of the analysis: every item exactly once, the thread count,
// and plane results that do not depend on the processor count.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "orvomake/analysis/plane_analysis.h"
#include "orvomake/analysis/worker_pool.h"
#include "tests/analysis/analysis_test_util.h"

namespace {

// One atomic counter per item, so workers on several threads can count the same array without a
// data race. The size is fixed at construction.
struct Counting {
    std::vector<std::atomic<uint32_t>> hits;
    explicit Counting(uint32_t n) : hits(n) {}
};

// Has the (context, item) form that the pool calls, and counts one visit of the item.
void count_item(void* context, uint32_t item) { static_cast<Counting*>(context)->hits[item].fetch_add(1); }

// The thread count depends only on processors: none for 0 or 1 processors, otherwise processors −
// 1, capped at 31 (40 gives 31). The item count never changes it (8 processors with 0 items still
// gives 7).
TEST(WorkerPool, EveryItemOnceAndThreadCount) {
    struct Case {
        uint32_t processors, items, threads;
    };
    const Case cases[] = {{0, 10, 0}, {1, 1000, 0}, {2, 1000, 1},  {3, 7, 2},
                          {8, 1, 7},  {8, 0, 7},    {32, 100, 31}, {40, 100, 31}};
    for (const Case& c : cases) {
        Counting counting(c.items);
        // Items are checked right after the call returns, so every item must be finished by then.
        fw::run_work_items(c.processors, c.items, count_item, &counting);
        EXPECT_EQ(fw::last_run_thread_count(), c.threads) << c.processors;
        for (uint32_t i = 0; i < c.items; ++i)
            ASSERT_EQ(counting.hits[i].load(), 1u) << c.processors << " item " << i;
    }
}

// One pool runs several jobs in turn. Each start is paired with a finish, and the counts are read
// only after finish.
TEST(WorkerPool, StartedJobsEndAtFinishWithEveryItemOnce) {
    for (uint32_t processors : {1u, 2u, 4u}) {
        fw::WorkerPool pool(processors);
        for (uint32_t items : {0u, 1u, 2u, 500u}) {
            Counting counting(items);
            pool.start(items, count_item, &counting);
            pool.finish();
            for (uint32_t i = 0; i < items; ++i)
                ASSERT_EQ(counting.hits[i].load(), 1u) << processors << " item " << i;
            pool.finish();  // nothing started: nothing to do
        }
        // A pool that ends with a job started still runs it to the end first.
        Counting late(300);
        {
            // late is declared outside this block so it outlives the pool. The pool's end must
            // finish the started job before the counts are read.
            fw::WorkerPool ending(processors);
            ending.start(300, count_item, &late);
        }
        for (uint32_t i = 0; i < 300; ++i) ASSERT_EQ(late.hits[i].load(), 1u) << processors << " item " << i;
    }
}

// Compares the motion fields and only the first count candidate slots. Leftover slots and the
// chosen fields are ignored, unlike whole_record_equal.
bool same_record(const fw::BlockAnalysis& a, const fw::BlockAnalysis& b) {
    if (a.count != b.count || a.current != b.current || a.motion_x != b.motion_x ||
        a.motion_y != b.motion_y || a.motion_sad != b.motion_sad)
        return false;
    for (uint32_t i = 0; i < a.count; ++i)
        if (a.type[i] != b.type[i] || a.param[i] != b.param[i] || a.bits[i] != b.bits[i] ||
            a.error[i] != b.error[i])
            return false;
    return true;
}

struct PlaneResult {
    std::vector<fw::BlockAnalysis> blocks;
    std::vector<fw::AreaAnalysis> areas;
};

// Runs the three phases on fresh arrays sized by the plane's block and area counts. A null ref
// means a key frame, and the reference is then left unset.
PlaneResult analyse_plane(const fwtest::TestPlane& src, const fwtest::TestPlane* ref, uint32_t processors) {
    PlaneResult r;
    r.blocks.resize(fw::plane_block_count(src.view()));
    r.areas.resize(fw::plane_area_count(src.view()));
    fw::PlaneAnalysisJob job;
    job.source = src.view();
    job.key_frame = ref == nullptr;
    if (ref) job.reference = ref->view();
    job.costs = fwtest::test_costs();
    job.blocks = r.blocks.data();
    job.areas = r.areas.data();
    // Each phase gets the same job and processor count, in the order motion search, block
    // analysis, area analysis.
    EXPECT_TRUE(fw::run_motion_search(job, processors));
    EXPECT_TRUE(fw::run_block_analysis(job, processors));
    EXPECT_TRUE(fw::run_area_analysis(job, processors));
    return r;
}

TEST(PlaneAnalysis, ResultsIndependentOfProcessorCount) {
    // 88 x 72: an odd number of block columns and rows, so some blocks lie
    // outside complete areas.
    const fwtest::TestPlane ref = fwtest::textured_plane(88, 72, 3);
    const fwtest::TestPlane src = fwtest::moved_plane(ref, -3, 2, 4);
    // Each plane is run both as a key frame (null reference) and as a predicted frame.
    for (const fwtest::TestPlane* r : {static_cast<const fwtest::TestPlane*>(nullptr), &ref}) {
        // The single-processor run is the baseline that the runs with 2, 3 and 8 processors must
        // match record for record.
        const PlaneResult one = analyse_plane(src, r, 1);
        for (uint32_t p : {2u, 3u, 8u}) {
            const PlaneResult many = analyse_plane(src, r, p);
            for (size_t i = 0; i < one.blocks.size(); ++i)
                ASSERT_TRUE(same_record(one.blocks[i], many.blocks[i])) << "P " << p << " block " << i;
            for (size_t i = 0; i < one.areas.size(); ++i)
                ASSERT_TRUE(same_record(one.areas[i], many.areas[i])) << "P " << p << " area " << i;
        }
    }
}

// Every field, the unused candidate slots and the allocation's choice included.
bool whole_record_equal(const fw::BlockAnalysis& a, const fw::BlockAnalysis& b) {
    // memcmp covers the whole arrays, including the slots past count, so stale bytes left in
    // unused slots also fail the test.
    return std::memcmp(a.type, b.type, sizeof a.type) == 0 &&
           std::memcmp(a.param, b.param, sizeof a.param) == 0 &&
           std::memcmp(a.bits, b.bits, sizeof a.bits) == 0 &&
           std::memcmp(a.error, b.error, sizeof a.error) == 0 && a.count == b.count &&
           a.current == b.current && a.motion_x == b.motion_x && a.motion_y == b.motion_y &&
           a.motion_sad == b.motion_sad && a.chosen_type == b.chosen_type &&
           a.chosen_param == b.chosen_param && a.chosen_bits == b.chosen_bits &&
           a.chosen_error == b.chosen_error;
}

// A frame's work area is reused for the next frame: the phases must give the
// records of fresh, zeroed arrays whatever the arrays held before.
TEST(PlaneAnalysis, RecordsStartAfreshWhateverTheArraysHeld) {
    const fwtest::TestPlane ref = fwtest::textured_plane(88, 72, 3);
    const fwtest::TestPlane src = fwtest::moved_plane(ref, 2, -1, 6);
    for (const fwtest::TestPlane* r : {static_cast<const fwtest::TestPlane*>(nullptr), &ref}) {
        SCOPED_TRACE(r ? "predicted" : "key");
        const PlaneResult fresh = analyse_plane(src, r, 2);
        PlaneResult used;
        used.blocks.resize(fresh.blocks.size());
        used.areas.resize(fresh.areas.size());
        // Byte patterns stand in for a previous frame's records. If any field is not rewritten, it
        // differs from the fresh run.
        std::memset(static_cast<void*>(used.blocks.data()), 0xA5,
                    used.blocks.size() * sizeof(fw::BlockAnalysis));
        std::memset(static_cast<void*>(used.areas.data()), 0x5A,
                    used.areas.size() * sizeof(fw::AreaAnalysis));
        // The job is built by hand rather than with analyse_plane, so that the phases write into
        // the pre-filled arrays.
        fw::PlaneAnalysisJob job;
        job.source = src.view();
        job.key_frame = r == nullptr;
        if (r) job.reference = r->view();
        job.costs = fwtest::test_costs();
        job.blocks = used.blocks.data();
        job.areas = used.areas.data();
        ASSERT_TRUE(fw::run_motion_search(job, 2));
        ASSERT_TRUE(fw::run_block_analysis(job, 2));
        ASSERT_TRUE(fw::run_area_analysis(job, 2));
        for (size_t i = 0; i < fresh.blocks.size(); ++i)
            ASSERT_TRUE(whole_record_equal(fresh.blocks[i], used.blocks[i])) << "block " << i;
        for (size_t i = 0; i < fresh.areas.size(); ++i)
            ASSERT_TRUE(whole_record_equal(fresh.areas[i], used.areas[i])) << "area " << i;
    }
}

// The areas of several planes as one job give each plane's own results.
TEST(PlaneAnalysis, AreasOfSeveralPlanesInOneJob) {
    const fwtest::TestPlane ref_y = fwtest::textured_plane(96, 64, 7);
    const fwtest::TestPlane src_y = fwtest::moved_plane(ref_y, 1, 3, 5);
    const fwtest::TestPlane ref_c = fwtest::textured_plane(48, 32, 8);
    const fwtest::TestPlane src_c = fwtest::moved_plane(ref_c, -2, 0, 3);
    // tiny has no complete area. The fourth plane reuses the chroma source as its own reference.
    const fwtest::TestPlane tiny = fwtest::textured_plane(8, 8, 9);  // no complete area
    const fwtest::TestPlane* sources[] = {&src_y, &src_c, &tiny, &src_c};
    const fwtest::TestPlane* refs[] = {&ref_y, &ref_c, &tiny, &src_c};
    for (bool key : {true, false}) {
        for (uint32_t processors : {1u, 2u, 4u}) {
            SCOPED_TRACE(processors);
            fw::WorkerPool pool(processors);
            std::vector<fw::AreaAnalysis> alone[4], together[4];
            fw::PlaneAnalysisJob jobs[4];
            fw::AreaAnalysisRun run(pool);
            for (int p = 0; p < 4; ++p) {
                // At least one record is allocated, so the areas pointer refers to real storage
                // even for the tiny plane.
                const uint32_t n = std::max(fw::plane_area_count(sources[p]->view()), 1u);
                alone[p].resize(n);
                together[p].assign(n, fw::AreaAnalysis{});
                jobs[p].source = sources[p]->view();
                jobs[p].reference = refs[p]->view();
                jobs[p].key_frame = key;
                jobs[p].costs = fwtest::test_costs();
                jobs[p].areas = alone[p].data();
                // Each plane is first analysed alone on the shared pool. The same job, now
                // pointing at the together array, is then added to the combined run.
                ASSERT_TRUE(fw::run_area_analysis(jobs[p], pool));
                jobs[p].areas = together[p].data();
                ASSERT_TRUE(run.add(jobs[p]));
            }
            // The combined run covers every added plane, and its results are read only after
            // finish.
            run.start();
            run.finish();
            for (int p = 0; p < 4; ++p)
                for (size_t i = 0; i < alone[p].size(); ++i)
                    ASSERT_TRUE(whole_record_equal(alone[p][i], together[p][i]))
                        << "plane " << p << " area " << i;
        }
    }
}

// 32 x 32 gives 16 blocks of 8 x 8. motion_x is preset to 99, so any write by the motion search on
// a key frame would show.
TEST(PlaneAnalysis, KeyFramesRunNoMotionSearch) {
    const fwtest::TestPlane src = fwtest::textured_plane(32, 32, 2);
    std::vector<fw::BlockAnalysis> blocks(16);
    for (auto& b : blocks) b.motion_x = 99;
    fw::PlaneAnalysisJob job;
    job.source = src.view();
    job.key_frame = true;
    job.blocks = blocks.data();
    EXPECT_TRUE(fw::run_motion_search(job, 4));
    for (const auto& b : blocks) EXPECT_EQ(b.motion_x, 99);
}

TEST(PlaneAnalysis, RefusesBadGeometry) {
    const fwtest::TestPlane src = fwtest::textured_plane(32, 32, 1);
    const fwtest::TestPlane small = fwtest::textured_plane(24, 32, 1);
    std::vector<fw::BlockAnalysis> blocks(16);
    std::vector<fw::AreaAnalysis> areas(4);
    struct Case {
        const char* name;
        fw::PlaneView source, reference;
        bool key;
        bool ok;
    };
    // The bad views are a width of 30 (not a multiple of 8), a stride of 16 below the width of 32,
    // and an empty view for a missing reference. The 24-wide plane stands for a reference of
    // another size.
    fw::PlaneView odd = src.view();
    odd.width = 30;
    fw::PlaneView short_rows = src.view();
    short_rows.stride = 16;
    fw::PlaneView none{};
    const Case cases[] = {
        {"key", src.view(), none, true, true},
        {"inter", src.view(), src.view(), false, true},
        {"width not a multiple of 8", odd, none, true, false},
        {"stride below width", short_rows, none, true, false},
        {"missing reference", src.view(), none, false, false},
        {"reference of another size", src.view(), small.view(), false, false},
    };
    for (const Case& c : cases) {
        fw::PlaneAnalysisJob job;
        job.source = c.source;
        job.reference = c.reference;
        job.key_frame = c.key;
        job.blocks = blocks.data();
        job.areas = areas.data();
        // All three phases must agree, accepting or refusing the same geometry. costs is left
        // unset here.
        EXPECT_EQ(fw::run_motion_search(job, 2), c.ok) << c.name;
        EXPECT_EQ(fw::run_block_analysis(job, 2), c.ok) << c.name;
        EXPECT_EQ(fw::run_area_analysis(job, 2), c.ok) << c.name;
    }
}

}  // namespace
