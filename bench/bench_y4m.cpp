// The orvo program's per-frame input work: Y4M samples to 32-bit pixels, and the
// change measure of /j.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "kvtutil/input/y4m/y4m.h"
#include "kvtutil/input/y4m/y4m_pixels.h"
#include "tools/orvo/picture_ops.h"

namespace {

// Builds the text header for the given size and chroma tag and parses it. For example, 1280, 720
// and "444" give "YUV4MPEG2 W1280 H720 F25:1 C444". The frame rate is fixed at 25:1, and the parse
// error text is not looked at.
fw::tools::y4m::Header header(uint32_t w, uint32_t h, const char* chroma) {
    fw::tools::y4m::Header out;
    std::string error;
    fw::tools::y4m::parse_header(
        "YUV4MPEG2 W" + std::to_string(w) + " H" + std::to_string(h) + " F25:1 C" + chroma, out, error);
    return out;
}

// Takes the low 8 bits of each 32-bit draw. A fixed seed gives every run the same bytes, so
// timings compare across runs.
std::vector<uint8_t> random_bytes(uint64_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(rng());
    return v;
}

// Args: width, height, layout (0 4:2:0, 1 4:4:4, 2 mono).
void BM_Y4mToPixels(benchmark::State& state) {
    // Indexed by range(2): 0 gives "420jpeg", 1 gives "444" and 2 gives "mono". A third argument
    // outside 0..2 would read past the array.
    const char* layouts[] = {"420jpeg", "444", "mono"};
    const auto h = header(static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(1)),
                          layouts[state.range(2)]);
    const std::vector<uint8_t> frame = random_bytes(h.frame_bytes(), 3);
    // One 32-bit pixel per luma sample. The output has the picture's size whatever the chroma
    // layout.
    std::vector<uint32_t> pixels(h.luma_bytes());
    const fw::tools::y4m::PixelConverter converter(h);
    for (auto _ : state) {
        converter.convert(frame, pixels.data(), h.width);
        benchmark::DoNotOptimize(pixels.data());
    }
    // Items are luma samples, so the reported rate is pixels per second and compares directly
    // across the three layouts.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(h.luma_bytes()));
}
BENCHMARK(BM_Y4mToPixels)
    ->Args({1280, 720, 0})
    ->Args({1280, 720, 1})
    ->Args({1280, 720, 2})
    ->Args({320, 240, 0});

void BM_ChangedPercent(benchmark::State& state) {
    const auto w = static_cast<uint32_t>(state.range(0)), h = static_cast<uint32_t>(state.range(1));
    // Different seeds make the two pictures differ almost everywhere. The 64-bit product keeps w *
    // h from overflowing.
    const std::vector<uint8_t> a = random_bytes(uint64_t{w} * h, 1), b = random_bytes(uint64_t{w} * h, 2);
    // Passing the result to DoNotOptimize keeps the call from being removed as unused.
    for (auto _ : state) benchmark::DoNotOptimize(fw::orvo::changed_percent(a.data(), b.data(), w, h));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(w) * h);
}
BENCHMARK(BM_ChangedPercent)->Args({1280, 720});

}  // namespace
