// Block analysis: SAD and PATTERN kernels against their references, the motion
// search, and whole-frame analysis of a 1280 x 720 luma plane.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "common/cpu/cpu.h"
#include "orvomake/analysis/hull.h"
#include "orvomake/analysis/motion_search.h"
#include "orvomake/analysis/pattern_kernels.h"
#include "orvomake/analysis/plane_analysis.h"
#include "orvomake/analysis/run_candidates.h"
#include "orvomake/analysis/run_coding.h"
#include "orvomake/analysis/run_kernels.h"
#include "orvomake/analysis/sad.h"

namespace {

// Owns a tightly packed 8-bit plane. view() returns a non-owning view with stride equal to the
// width, so the view is valid only while this BenchPlane lives and its vector is not resized.
struct BenchPlane {
    uint32_t width, height;
    std::vector<uint8_t> data;
    fw::PlaneView view() const { return {data.data(), width, height, static_cast<ptrdiff_t>(width)}; }
};

// A picture with gradients, edges and noise, and the same picture moved by
// (dx, dy) with noise, as a pair of consecutive frames.
BenchPlane make_plane(uint32_t w, uint32_t h, int dx, int dy, uint32_t seed) {
    BenchPlane p{w, h, std::vector<uint8_t>(size_t{w} * h)};
    std::mt19937 rng(seed);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            // The pattern is evaluated at (x+dx, y+dy), so pixel (x, y) of a shifted plane matches
            // pixel (x+dx, y+dy) of an unshifted one, apart from the noise, which comes from a
            // different seed.
            const int sx = static_cast<int>(x) + dx, sy = static_cast<int>(y) + dy;
            // Diagonal gradient, e.g. sx=10, sy=4 gives (70+12)%256 = 82. A negative coordinate
            // (dy=-2) can drive v out of 0..255: sx=0, sy=-2 gives -6 here and 258 after the next
            // line, and the clamp on the store brings it back.
            int v = (sx * 7 + sy * 3) % 256;
            // Over a checkerboard of 32 x 16 tiles the gradient is inverted and halved, which puts
            // hard edges at the tile borders.
            if (((sx >> 5) ^ (sy >> 4)) & 1) v = 255 - v / 2;
            // Cells of 8 x 8 whose diagonal index is a multiple of 3 become flat 128, adding
            // smooth areas.
            if (((sx >> 3) + (sy >> 3)) % 3 == 0) v = 128;
            // rng() % 9 is 0..8, so the noise is -4..+4.
            v += static_cast<int>(rng() % 9) - 4;
            p.data[size_t{y} * w + x] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
        }
    return p;
}

// 0: the plain kernels, 1: SSE4.1, 2: AVX2 (null when the processor lacks it).
const fw::SadKernels* sad_set(int64_t which) {
    // Masking and comparing with the whole mask requires all three flags, not just any one of
    // them.
    if (which == 2) {
        const uint32_t avx2 = fw::kCpuSse41 | fw::kCpuAvx2 | fw::kCpuFull256;
        return (fw::cpu_detected_flags() & avx2) == avx2 ? &fw::sad_kernels_at(avx2) : nullptr;
    }
    // Every caller tests the result for null before using it.
    return which ? fw::kernels_if_sse41(fw::sad_kernels_at) : &fw::sad_kernels_at(0);
}

void BM_Sad8x8Limit(benchmark::State& state) {
    const fw::SadKernels* k = sad_set(state.range(0));
    // Skipping before the timing loop means no iterations run.
    if (!k) return state.SkipWithError("kernel not available");
    const BenchPlane a = make_plane(64, 64, 0, 0, 1), b = make_plane(64, 64, 1, 1, 2);
    uint32_t i = 0;
    for (auto _ : state) {
        // off steps by 9 modulo 48 (0, 9, ..., 45, 6, ...), so it stays at most 47. a's block then
        // starts at column 47 and b's at row 47, and both 8 x 8 blocks end inside the 64 x 64
        // planes. The wraparound of i does not matter because of the % 48.
        const uint32_t off = (i++ * 9) % 48;
        benchmark::DoNotOptimize(
            k->sad8x8_limit(a.data.data() + off, 64, b.data.data() + off * 64, 64, 0xFFFFFFFFu));
    }
    state.SetLabel(k->name);
}
// Only args 0 and 1 are registered, so sad_set's AVX2 case is reached only from the motion search
// benchmark.
BENCHMARK(BM_Sad8x8Limit)->Arg(0)->Arg(1);

void BM_SadEnlarged(benchmark::State& state) {
    const fw::SadKernels* k = sad_set(state.range(0));
    if (!k) return state.SkipWithError("kernel not available");
    const BenchPlane a = make_plane(16, 16, 0, 0, 1), b = make_plane(16, 16, 3, 1, 2);
    for (auto _ : state) benchmark::DoNotOptimize(k->sad_enlarged(a.data.data(), b.data.data()));
    state.SetLabel(k->name);
}
BENCHMARK(BM_SadEnlarged)->Arg(0)->Arg(1);

void BM_PatternSplitCost(benchmark::State& state) {
    const fw::PatternKernels* k =
        state.range(0) ? fw::kernels_if_sse41(fw::pattern_kernels_at) : &fw::pattern_kernels_at(0);
    if (!k) return state.SkipWithError("kernel not available");
    uint8_t s[64];
    for (int i = 0; i < 64; ++i) s[i] = static_cast<uint8_t>(i * 3);
    // split runs 1, 2, ..., 63 and then back to 1, so it is never 0 or 64.
    uint32_t split = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(k->split_cost(s, split, 40, 150));
        split = split % 63 + 1;
    }
    state.SetLabel(k->name);
}
BENCHMARK(BM_PatternSplitCost)->Arg(0)->Arg(1);

void BM_PatternColorMap(benchmark::State& state) {
    const fw::PatternKernels* k =
        state.range(0) ? fw::kernels_if_sse41(fw::pattern_kernels_at) : &fw::pattern_kernels_at(0);
    if (!k) return state.SkipWithError("kernel not available");
    const BenchPlane a = make_plane(8, 8, 0, 0, 5);
    uint8_t out[64];
    for (auto _ : state) benchmark::DoNotOptimize(k->two_color_map(a.data.data(), 40, 150, out));
    state.SetLabel(k->name);
}
BENCHMARK(BM_PatternColorMap)->Arg(0)->Arg(1);

// Whole-plane motion search, plain and SIMD kernels.
void BM_MotionSearchPlane(benchmark::State& state) {
    const fw::SadKernels* k = sad_set(state.range(0));
    if (!k) return state.SkipWithError("kernel not available");
    // 320 x 176 is exactly 40 x 22 blocks of 8 x 8, which matches the loop bounds, so each
    // iteration searches every block once.
    const BenchPlane ref = make_plane(320, 176, 0, 0, 1), src = make_plane(320, 176, 3, -2, 2);
    for (auto _ : state)
        for (uint32_t by = 0; by < 22; ++by)
            for (uint32_t bx = 0; bx < 40; ++bx)
                benchmark::DoNotOptimize(fw::motion_search_block(src.view(), ref.view(), bx, by, *k));
    state.SetLabel(k->name);
    // The counter is iteration-invariant: 880 blocks are multiplied by the iteration count and
    // divided by the time.
    state.counters["blocks/s"] = benchmark::Counter(22.0 * 40, benchmark::Counter::kIsIterationInvariantRate);
}
// Arg 2 (AVX2) runs only where sad_set finds all three flags, and is skipped elsewhere.
BENCHMARK(BM_MotionSearchPlane)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

fw::CostModel bench_costs() {
    fw::CostModel c;
    // Integer division truncates: 4352/10 gives 435, and 3328/10 on the next line gives 332.
    // Fields left unset keep their CostModel defaults.
    c.block_type = 17 * 256 / 10;
    c.sub_block_type = 13 * 256 / 10;
    c.color = 1400;
    c.pattern8 = 12000;
    c.motion_vector = 2048;
    c.intra_dc = 2400;
    c.inter_dc = 1536;
    c.run = 896;
    return c;
}

// The three analysis phases of one 1280 x 720 luma plane; args: key frame
// (1) or inter frame (0), processor count.
void BM_AnalyseFrame720p(benchmark::State& state) {
    const bool key = state.range(0) != 0;
    const uint32_t processors = static_cast<uint32_t>(state.range(1));
    const BenchPlane ref = make_plane(1280, 720, 0, 0, 1), src = make_plane(1280, 720, 3, -2, 2);
    // The output arrays are sized from the plane's own counts and outlive the loop, so the raw
    // pointers stored in the job stay valid.
    std::vector<fw::BlockAnalysis> blocks(fw::plane_block_count(src.view()));
    std::vector<fw::AreaAnalysis> areas(fw::plane_area_count(src.view()));
    fw::PlaneAnalysisJob job;
    job.source = src.view();
    job.reference = ref.view();
    job.key_frame = key;
    job.costs = bench_costs();
    job.blocks = blocks.data();
    job.areas = areas.data();
    // The pool is built once, outside the timed loop, so thread start-up is not measured.
    fw::WorkerPool pool(processors);  // as a session keeps it
    for (auto _ : state) {
        // The phases run in this order, and && stops at the first that returns false.
        const bool ok = fw::run_motion_search(job, pool) && fw::run_block_analysis(job, pool) &&
                        fw::run_area_analysis(job, pool);
        if (!ok) return state.SkipWithError("analysis refused the job");
    }
    state.SetLabel(key ? "key" : "inter");
}
// The cross product gives four runs: key and inter, each with 1 and 2 processors. Real time is
// used because the work runs on pool threads, and process CPU time counts all of those threads.
BENCHMARK(BM_AnalyseFrame720p)
    ->ArgsProduct({{1, 0}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

}  // namespace

namespace {

void BM_RunChoosePattern(benchmark::State& state) {
    const fw::RunKernels* k =
        state.range(0) ? fw::kernels_if_sse41(fw::run_kernels_at) : &fw::run_kernels_at(0);
    if (!k) return state.SkipWithError("kernel not available");
    const BenchPlane a = make_plane(8, 8, 0, 0, 5);
    for (auto _ : state) benchmark::DoNotOptimize(k->choose_pattern(a.data.data()));
    state.SetLabel(k->name);
}
BENCHMARK(BM_RunChoosePattern)->Arg(0)->Arg(1);

void BM_RunMedian16(benchmark::State& state) {
    const fw::RunKernels* k =
        state.range(0) ? fw::kernels_if_sse41(fw::run_kernels_at) : &fw::run_kernels_at(0);
    if (!k) return state.SkipWithError("kernel not available");
    const BenchPlane a = make_plane(64, 1, 0, 0, 5);
    // n cycles 1..16 and at steps by 7 modulo 48, so at is at most 47. The widest read, at+16, is
    // 63, which stays within the 64-pixel row.
    uint32_t n = 1, at = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(k->median16(a.data.data() + at, n));
        n = n % 16 + 1;
        at = (at + 7) % 48;
    }
    state.SetLabel(k->name);
}
BENCHMARK(BM_RunMedian16)->Arg(0)->Arg(1);

}  // namespace

namespace {

// The RUN candidates of one textured 8 x 8 block: every tolerance step of the
// grouping, as the block analysis walks them.
void BM_RunGroupAllSteps(benchmark::State& state) {
    const BenchPlane a = make_plane(8, 8, 0, 0, 9);
    for (auto _ : state) {
        // The grouper is built inside the timed loop, so its setup is part of each measurement.
        fw::RunGrouper grouper(a.data.data());
        uint8_t grouped[64];
        uint32_t t = 0, err = 0, steps = 0;
        for (;;) {
            const uint32_t next = grouper.group(t, grouped, err);
            ++steps;
            // Each call's return value is the next tolerance; a value of 256 or more ends the
            // walk.
            if (next >= 256) break;
            t = next;
        }
        benchmark::DoNotOptimize(steps);
    }
}
BENCHMARK(BM_RunGroupAllSteps);

// The staircase of a list shaped like one block's candidates: a few falling
// series of (bits, error) pairs, merged, with noise; arg: list length.
void BM_CandidateStaircase(benchmark::State& state) {
    const uint32_t n = static_cast<uint32_t>(state.range(0));
    std::mt19937 rng(3);
    std::vector<fw::Candidate> list(n);
    for (uint32_t i = 0; i < n; ++i) {
        // bits falls in 2000..61999.
        const uint32_t bits = 2000 + static_cast<uint32_t>(rng() % 60000);
        list[i] = fw::Candidate{
            bits, 4000000u / (bits / 256 + 1) * (1 + i % 4) + static_cast<uint32_t>(rng() % 500),
            static_cast<uint16_t>(i), 0};
    }
    std::vector<fw::Candidate> work(n);
    for (auto _ : state) {
        // candidate_staircase gets a writable pointer, so the list is copied back in each time.
        // Every iteration then starts from the same input, and the copy falls inside the timed
        // region.
        work = list;
        benchmark::DoNotOptimize(fw::candidate_staircase(work.data(), n));
    }
}
BENCHMARK(BM_CandidateStaircase)->Arg(40)->Arg(200);

}  // namespace

namespace {

// The RUN candidates of the 8 x 8 blocks of a textured picture, measured
// against the block itself (arg 1 = 0) or against the 16 x 16 area the block
// is reduced from (arg 1 = 1); arg 0: 0 the long way (every step grouped from
// scratch, staircase sorted at the end), 1 the cached steps.
void BM_RunCandidates(benchmark::State& state) {
    const bool fast = state.range(0) != 0, enlarged = state.range(1) != 0;
    const BenchPlane a = make_plane(128, 128, 0, 0, 11);
    std::vector<std::vector<uint8_t>> blocks, areas;
    // The 128 x 128 plane yields an 8 x 8 grid of 16 x 16 areas, which is 64 block/area pairs.
    for (uint32_t y = 0; y < 128; y += 16)
        for (uint32_t x = 0; x < 128; x += 16) {
            std::vector<uint8_t> block(64), area(256);
            for (uint32_t r = 0; r < 16; ++r)
                for (uint32_t c = 0; c < 16; ++c) area[16 * r + c] = a.data[(y + r) * 128 + x + c];
            for (uint32_t r = 0; r < 8; ++r)
                for (uint32_t c = 0; c < 8; ++c) block[8 * r + c] = area[32 * r + 2 * c];
            blocks.push_back(block);
            areas.push_back(area);
        }
    fw::CostModel costs;
    // Only color and run are set; the other fields keep their defaults.
    costs.color = 1800;
    costs.run = 896;
    fw::Candidate out[fw::kRunSteps];
    size_t i = 0;
    for (auto _ : state) {
        const uint8_t* block = blocks[i].data();
        // The error target is either the 16 x 16 area, flagged as enlarged, or the block itself.
        const fw::ErrorTarget target{enlarged ? areas[i].data() : block, enlarged};
        benchmark::DoNotOptimize(fast ? fw::run_candidates(block, target, costs, out)
                                      : fw::run_candidates_reference(block, target, costs, out));
        // Iterations cycle through all 64 blocks in turn.
        i = (i + 1) % blocks.size();
    }
}
BENCHMARK(BM_RunCandidates)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1});

}  // namespace
