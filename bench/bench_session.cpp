// Encoder session: pixel conversion of a frame into padded planes (alone and
// on a pool of the given processor count), and the
// header update with its full index rewrite.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "orvomake/container/file_writer.h"
#include "orvomake/container/orvo_container.h"
#include "orvomake/core/session_setup.h"
#include "orvomake/core/worker_pool.h"
#include "orvomake/session/pixel_convert.h"

// The args are width, height, alpha (nonzero also converts into an alpha plane) and processors.
// With 0 processors the pool stays null, which is the "alone" case, while 1 or 2 makes a pool of
// that size.
static void BM_ConvertFrame(benchmark::State& state) {
    const auto w = static_cast<uint32_t>(state.range(0)), h = static_cast<uint32_t>(state.range(1));
    const bool alpha = state.range(2) != 0;
    const auto processors = static_cast<uint32_t>(state.range(3));
    std::unique_ptr<fw::WorkerPool> pool;
    if (processors > 0) pool = std::make_unique<fw::WorkerPool>(processors);
    std::vector<uint32_t> px(size_t{w} * h);
    uint32_t x = 12345;
    // The pixels come from a linear congruential step, so they are deterministic and vary in all
    // four bytes.
    for (auto& p : px) p = x = x * 1664525u + 1013904223u;
    fw::PlaneSizes ps;
    // The plane buffers are sized from the padded sizes that ComputePlaneSizes reports, not from w
    // and h.
    fw::ComputePlaneSizes(w, h, ps);
    std::vector<uint8_t> y(size_t{ps.luma_width} * ps.luma_height), a(y.size());
    std::vector<uint8_t> cr(size_t{ps.chroma_width} * ps.chroma_height), cb(cr.size());
    fw::PlaneTargets t{y.data(),      cr.data(),      cb.data(),       alpha ? a.data() : nullptr,
                       ps.luma_width, ps.luma_height, ps.chroma_width, ps.chroma_height};
    for (auto _ : state) {
        fw::ConvertFrame(reinterpret_cast<const uint8_t*>(px.data()), static_cast<int32_t>(w * 4), w, h, t,
                         pool.get());
        benchmark::DoNotOptimize(y.data());
    }
    state.SetItemsProcessed(state.iterations());  // frames
    // The byte count is the 32-bit source, so 1280 x 720 gives 3686400 bytes per frame.
    state.SetBytesProcessed(state.iterations() * int64_t{w} * h * 4);
}
// These runs use real time, because the pool threads' work would not show in the calling thread's
// CPU time. The 1919 x 1079 case gives an odd width and height.
BENCHMARK(BM_ConvertFrame)
    ->Args({320, 240, 0, 0})
    ->Args({1280, 720, 0, 0})
    ->Args({1280, 720, 1, 0})
    ->Args({1919, 1079, 0, 0})
    ->Args({1280, 720, 0, 1})
    ->Args({1280, 720, 0, 2})
    ->UseRealTime();

// A header update of a file announced for `frames` frames (no commit to disk).
static void BM_HeaderUpdate(benchmark::State& state) {
    const auto frames = static_cast<uint32_t>(state.range(0));
    char path[] = "/tmp/fw_bench_header_XXXXXX";
    // mkstemp fills in the XXXXXX with a unique name and creates the file. The descriptor is
    // closed at once because the writer is given the path.
    const int fd = mkstemp(path);
    if (fd < 0) {
        state.SkipWithError("no temporary file");
        return;
    }
    close(fd);
    fw::FileWriter w;
    const fw::OrvoHeaderInfo info{frames, 640, 480, 25, 1, 0};
    // A failure here removes the temporary file before skipping the run.
    if (!fw::FileWriterCreate(w, path) || !fw::OrvoWriteCreation(w, info, {})) {
        unlink(path);
        state.SkipWithError("the file could not be made");
        return;
    }
    // There are frames + 1 index entries, all zero: 1001 for the 1000-frame case and 100001 for
    // the larger one.
    std::vector<uint32_t> index(size_t{frames} + 1, 0);
    fw::OrvoHeaderPatch patch;
    patch.index = index;
    for (auto _ : state) {
        // Each iteration rewrites the header with the whole index and then flushes.
        benchmark::DoNotOptimize(fw::OrvoHeaderUpdate(w, patch));
        benchmark::DoNotOptimize(fw::FileWriterFlush(w));
    }
    benchmark::DoNotOptimize(fw::FileWriterClose(w));
    unlink(path);
}
BENCHMARK(BM_HeaderUpdate)->Arg(1000)->Arg(100000);
