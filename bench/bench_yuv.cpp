// Colour conversion of whole pictures: the table reference against the SIMD
// routines, plain and with the line- and pixel-doubling modes.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "common/cpu/cpu.h"
#include "kvt_reader.h"
#include "kvtutil/reader/yuv_row.h"

namespace {

// planes holds w * h * 3 / 2 bytes: a full-size luma plane, then two planes of w/2 by h/2, as the
// c1 and c2 offsets in BM_YuvRows read it. For 1280 x 720 that is 921600 + 2 * 230400 = 1382400
// bytes. alpha has one byte per pixel. Seed 7 makes the content the same on every run.
struct Picture {
    uint32_t width, height;
    std::vector<uint8_t> planes, alpha;
    Picture(uint32_t w, uint32_t h) : width(w), height(h), planes(w * h * 3 / 2), alpha(w * h) {
        std::mt19937 rng(7);
        for (auto& v : planes) v = static_cast<uint8_t>(rng());
        for (auto& v : alpha) v = static_cast<uint8_t>(rng());
    }
};

// Args: width, height, routine (0 table, 1 SSE4.1, 2 AVX2), scaling mode.
void BM_YuvRows(benchmark::State& state) {
    const Picture pic(static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(1)));
    // The routines and supported arrays are both indexed by range(2). The table routine always
    // runs, and the SIMD ones only when cpu_detected_flags reports SSE4.1 or AVX2 respectively.
    const fw::YuvRowFn routines[] = {fw::yuv_row_ref, fw::yuv_row_sse41, fw::yuv_row_avx2};
    const auto which = static_cast<size_t>(state.range(2));
    const uint32_t cpu = fw::cpu_detected_flags();
    const bool supported[] = {true, (cpu & fw::kCpuSse41) != 0, (cpu & fw::kCpuAvx2) != 0};
    // Skipping with an error stops the benchmark before an unsupported routine runs, and the
    // report still lists the case.
    if (!supported[which]) {
        state.SkipWithError("processor lacks the instructions");
        return;
    }
    std::vector<uint32_t> out(pic.width * pic.height);
    // c1 starts right after the luma plane, and c2 after c1's (w/2) * (h/2) bytes. For 1280 x 720,
    // c1 is at 921600 and c2 at 1152000.
    const uint8_t* c1 = pic.planes.data() + pic.width * pic.height;
    const uint8_t* c2 = c1 + pic.width / 2 * (pic.height / 2);
    for (auto _ : state) {
        for (uint32_t y = 0; y < pic.height; ++y) {
            // One job per output row. Luma row y is paired with chroma row y / 2, so rows 2k and
            // 2k + 1 share one chroma row, which is the 4:2:0 vertical halving.
            fw::YuvRowJob job{pic.planes.data() + y * pic.width,
                              c1 + y / 2 * (pic.width / 2),
                              c2 + y / 2 * (pic.width / 2),
                              nullptr,
                              out.data() + y * pic.width,
                              0,
                              pic.width,
                              fw::YuvKind::colour,
                              false};
            routines[which](job);
        }
        benchmark::DoNotOptimize(out.data());
    }
    // Items are pixels. The fps counter reports iterations as a rate, and each iteration converts
    // one whole picture.
    state.SetItemsProcessed(state.iterations() * pic.width * pic.height);
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
// The two ArgsProduct calls add six runs: each size with each of the three routines.
BENCHMARK(BM_YuvRows)->ArgsProduct({{1280}, {720}, {0, 1, 2}})->ArgsProduct({{1920}, {1080}, {0, 1, 2}});

// The exported copy with alpha, in a scaling mode (0 plain, 4 doubled both ways).
void BM_YuvBlit(benchmark::State& state) {
    const Picture pic(static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(1)));
    const auto mode = static_cast<uint32_t>(state.range(2));
    // Mode 4 doubles both ways, so each dimension scales by 2; every other mode leaves the size
    // unchanged. For 1280 x 720 in mode 4, out holds 2560 * 1440 = 3686400 pixels and the pitch is
    // 10240 bytes.
    const uint32_t scale = mode == 4 ? 2 : 1;
    std::vector<uint32_t> out(size_t{pic.width} * scale * pic.height * scale);
    const int32_t pitch = static_cast<int32_t>(pic.width * scale * 4);
    for (auto _ : state) {
        // The scaling mode sits in the flag word's top bits through mode << 28, next to
        // YUV_SURFACE_32A.
        YUV_blit_32abpp(out.data(), 0, 0, pitch, pic.planes.data(), 0, 0, pic.width, pic.height, pic.width,
                        pic.height, pic.alpha.data(), YUV_SURFACE_32A | mode << 28);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_YuvBlit)->Args({1280, 720, 0})->Args({1920, 1080, 0})->Args({1280, 720, 4});

}  // namespace

namespace {

// Line doubling two ways with the same output: convert each source row once
// and copy it to the second output row (what the copy does), or convert it
// twice (interlaced rows written at y and at y + 1).
void BM_YuvLineDoubling(benchmark::State& state) {
    const Picture pic(static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(1)));
    const bool convert_twice = state.range(2) != 0;
    // Both variants fill twice the source rows at the source width; a 1280 x 720 picture gives
    // 1280 x 1440. The two timings therefore cover the same output.
    std::vector<uint32_t> out(size_t{pic.width} * pic.height * 2);
    // The pitch is one output row in bytes and is not doubled, because only the row count doubles.
    const auto pitch = static_cast<int32_t>(pic.width * 4);
    for (auto _ : state) {
        if (convert_twice) {
            // Two mode-2 calls differ only in the starting output row, 0 then 1.
            for (int32_t first = 0; first < 2; ++first) {
                YUV_blit_32bpp(out.data(), 0, first, pitch, pic.planes.data(), 0, 0, pic.width, pic.height,
                               pic.width, pic.height, nullptr, YUV_SURFACE_32 | 2u << 28);
            }
        } else {
            // A single mode-1 call covers every output row by converting each source row once.
            YUV_blit_32bpp(out.data(), 0, 0, pitch, pic.planes.data(), 0, 0, pic.width, pic.height, pic.width,
                           pic.height, nullptr, YUV_SURFACE_32 | 1u << 28);
        }
        benchmark::DoNotOptimize(out.data());
    }
}
// Argument 0 times convert-and-copy, and 1 times converting twice.
BENCHMARK(BM_YuvLineDoubling)->Args({1280, 720, 0})->Args({1280, 720, 1});

}  // namespace
