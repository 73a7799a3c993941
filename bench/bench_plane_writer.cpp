// Plane writer speed in source samples per second (bytes_per_second is MB/s
// of plane written), for key-frame-like and inter-frame-like decisions.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "tests/writer/writer_test_util.h"

namespace {

constexpr int kW = 640, kH = 480;

enum Mix { kKeyLike, kInterLike };

fwtest::WriterCase& plane(Mix m) {
    static std::unique_ptr<fwtest::WriterCase> cache[2];
    if (cache[m]) return *cache[m];
    auto c = std::make_unique<fwtest::WriterCase>(kW, kH);
    std::mt19937 rng(17 + m);
    fwtest::textured_source(*c, rng);
    fwtest::DecisionMix mix;
    if (m == kKeyLike) {
        // FILL, PATTERN, RUN, INTRA, RAW and scaled areas.
        const int w[10] = {0, 2, 0, 3, 0, 4, 3, 0, 2, 1};
        std::copy(w, w + 10, mix.weight);
    } else {
        // Mostly SKIP and motion copies, some INTER and RESIDUE corrections.
        const int w[10] = {8, 1, 5, 1, 2, 1, 1, 3, 1, 0};
        std::copy(w, w + 10, mix.weight);
    }
    fwtest::random_decisions(*c, rng, m == kKeyLike, mix);
    cache[m] = std::move(c);
    return *cache[m];
}

void BM_PlaneWrite(benchmark::State& state) {
    fwtest::WriterCase& c = plane(static_cast<Mix>(state.range(0)));
    fw::PlaneWriter writer;
    const fw::PlaneWriteJob job = c.job();
    uint32_t bytes = 0;
    for (auto _ : state) {
        const fw::PlaneWriteResult r = writer.write(job);
        if (r.status != fw::PlaneWriteStatus::kOk) state.SkipWithError("write failed");
        bytes = r.bytes;
        benchmark::DoNotOptimize(c.out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kW * kH);
    state.counters["bits_per_sample"] = static_cast<double>(bytes) * 8 / (kW * kH);
}
BENCHMARK(BM_PlaneWrite)->ArgName("mix")->Arg(kKeyLike)->Arg(kInterLike);

}  // namespace
