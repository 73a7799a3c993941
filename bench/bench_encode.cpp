// Frame encoding through the public interface: frames per second of a
// synthetic 1280 x 720 clip with 1 and 2 worker processors, and the greedy
// allocation over a 720p frame's worth of block records.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <random>
#include <vector>

#include "orvomake.h"
#include "orvomake/rate/allocation.h"
#include "tests/frame/synthetic_clip.h"

namespace {

// Encodes an 8-frame clip (key frame first, preview 4) at 1000000 bytes per
// second and 25 frames per second per iteration.
void BM_EncodeClip(benchmark::State& state) {
    const auto w = static_cast<uint32_t>(state.range(0)), h = static_cast<uint32_t>(state.range(1));
    const auto processors = static_cast<int32_t>(state.range(2));
    constexpr uint32_t kFrames = 8;
    std::vector<std::vector<uint32_t>> clip;
    for (uint32_t f = 0; f < kFrames; ++f) clip.push_back(fwtest::synthetic_frame(w, h, f, kFrames));
    char path[] = "/tmp/fw_bench_encode_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        state.SkipWithError("no temporary file");
        return;
    }
    close(fd);
    const int32_t before = OrvoMakeSetMaxCPUs(processors);
    uint64_t bytes = 0;
    for (auto _ : state) {
        OrvoMakeSession* s =
            OrvoMake(path, static_cast<int32_t>(w * 4), w, h, kFrames, 0, 0, 25, 1, 0, nullptr, 4, nullptr);
        if (!s) {
            state.SkipWithError("session not opened");
            break;
        }
        for (uint32_t f = 0; f < kFrames; ++f) OrvoMakePutVideo(s, 40000, 120000, f == 0, clip[f].data());
        bytes = OrvoMakeClose(s, 0);
    }
    OrvoMakeSetMaxCPUs(before);
    unlink(path);
    state.counters["fps"] = benchmark::Counter(double{kFrames} * static_cast<double>(state.iterations()),
                                               benchmark::Counter::kIsRate);
    state.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EncodeClip)
    ->ArgNames({"w", "h", "cpus"})
    ->Args({1280, 720, 1})
    ->Args({1280, 720, 2})
    ->Args({320, 240, 1})
    ->Args({320, 240, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

// Allocation over the block records of a 1280 x 720 colour frame (21600
// records of 12 candidates each) at a budget that moves about half of them.
void BM_Allocate(benchmark::State& state) {
    std::mt19937 rng(5);
    std::vector<fw::BlockAnalysis> recs(21600);
    for (auto& r : recs) {
        r = fw::BlockAnalysis{};
        uint32_t bits = 200 + rng() % 2000, error = 4000 + rng() % 4000, slope = 40 + rng() % 40;
        for (r.count = 0; r.count < 12; ++r.count) {
            r.bits[r.count] = bits;
            r.error[r.count] = error;
            r.type[r.count] = fw::kBlockIntra;
            bits += 256 + rng() % 2048;
            error = error * slope / 100;
            slope = slope + (100 - slope) / 4;
        }
    }
    fw::SlopeQueue queue;
    for (auto _ : state) {
        benchmark::DoNotOptimize(fw::Allocate(recs, 40000, queue));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(recs.size()));
}
BENCHMARK(BM_Allocate)->Unit(benchmark::kMillisecond);

}  // namespace
