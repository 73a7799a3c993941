// Plane decoding speed in output samples per second (bytes_per_second is
// MB/s of decoded plane), for block mixes that stress different paths.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "common/plane/plane_decode.h"
#include "tests/plane/plane_builder.h"
#include "tests/plane/random_plane.h"

namespace {

// A 640 x 480 plane is 307200 samples per decode, and SetBytesProcessed counts that once per
// iteration.
constexpr int kW = 640, kH = 480;

struct Plane {
    std::vector<uint8_t> ref, bits;
};

// The values index the cache in plane() and are passed as the benchmark's first argument, so the
// four of them must stay within cache[4].
enum Mix { kMixed, kIntra, kCopies, kSampleBlocks };

// Builds each mix's plane on first use and keeps it in a static slot, where an empty bitstream
// marks a slot not yet built. The seed 42 + m gives each mix its own repeatable random reference
// and blocks.
const Plane& plane(Mix m) {
    static Plane cache[4];
    Plane& p = cache[m];
    if (!p.bits.empty()) return p;
    std::mt19937 rng(42 + m);
    p.ref.resize(kW * kH);
    for (uint8_t& v : p.ref) v = static_cast<uint8_t>(rng());
    fwtest::PlaneBuilder b(kW, kH, p.ref.data());
    b.chunk_threshold = 512;
    fwtest::random_trees(b, rng);
    fwtest::BlockMix mix;
    // kMixed keeps BlockMix's default weights, while the other mixes overwrite all ten.
    switch (m) {
        case kMixed:
            break;
        case kIntra: {
            const int w[10] = {0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
            std::copy(w, w + 10, mix.weight);
            break;
        }
        case kCopies: {
            const int w[10] = {3, 0, 3, 0, 1, 0, 0, 1, 0, 0};
            std::copy(w, w + 10, mix.weight);
            break;
        }
        case kSampleBlocks: {
            const int w[10] = {0, 1, 0, 2, 0, 0, 1, 0, 2, 1};
            std::copy(w, w + 10, mix.weight);
            break;
        }
    }
    fwtest::random_blocks(b, kW, kH, rng, mix);
    p.bits = b.finish();
    return p;
}

void BM_PlaneDecode(benchmark::State& state) {
    const Plane& p = plane(static_cast<Mix>(state.range(0)));
    fw::PlaneScratch scratch(kW);
    std::vector<uint8_t> out(kW * kH);
    fw::PlaneDecodeArgs a;
    a.width = kW;
    a.height = kH;
    a.pitch = kW;
    a.dst = out.data();
    a.ref = p.ref.data();
    // Second argument 1: with the block record analysis tools ask for.
    std::vector<fw::PlaneBlockInfo> blocks(static_cast<size_t>(kW / 8) * (kH / 8));
    // There is one record per 8 x 8 block, which is 80 x 60 = 4800 here, and a.blocks points at
    // them only when the record argument is set.
    if (state.range(1)) a.blocks = blocks.data();
    for (auto _ : state) {
        const fw::PlaneDecodeResult r = fw::plane_decode(p.bits, a, scratch);
        if (r.status != fw::PlaneStatus::ok) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kW * kH);
    // This is the compressed size over the sample count: 38400 bytes, for example, would give
    // 38400 * 8 / 307200 = 1 bit per sample.
    state.counters["bits_per_sample"] = static_cast<double>(p.bits.size()) * 8 / (kW * kH);
}
BENCHMARK(BM_PlaneDecode)
    ->ArgNames({"mix", "record"})
    ->ArgsProduct({{kMixed, kIntra, kCopies, kSampleBlocks}, {0, 1}});

}  // namespace
