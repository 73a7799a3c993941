// Scaling a 1920 x 1080 frame to 1280 x 720 (bicubic and bilinear) with our
// resampler at each kernel level, beside libyuv's ARGB scaler and zimg
// scaling the same picture in the same run (peers for speed only: their
// filters differ from ours); and the best palette of a 1280 x 720 photograph.
//
// The photograph is the file named by FW_BENCH_PHOTO (any still the frame
// sources read; it is scaled to 1280 x 720); without it that benchmark is
// skipped.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include <libyuv/scale_argb.h>
#include <zimg.h>

#include "kvt_input.h"
#include "kvtutil/input/filters/filter_kernels.h"
#include "kvtutil/input/filters/resampler.h"
#include "kvtutil/input/palette/colour_reduction.h"

namespace {

using namespace fw::input::filters;

constexpr uint32_t kSw = 1920, kSh = 1080, kDw = 1280, kDh = 720;

// A picture with smooth areas and noise, 0xAARRGGBB.
const std::vector<uint32_t>& frame() {
    static const std::vector<uint32_t> f = [] {
        std::vector<uint32_t> v(size_t{kSw} * kSh);
        std::mt19937 rng(11);
        for (uint32_t y = 0; y < kSh; ++y)
            for (uint32_t x = 0; x < kSw; ++x) {
                const uint32_t n = rng() & 15;
                v[size_t{y} * kSw + x] = 0xFF000000u | (((x / 8 + n) & 255) << 16) |
                                         (((y / 5 + n) & 255) << 8) | ((x + y + n) & 255);
            }
        return v;
    }();
    return f;
}

void fps(benchmark::State& state) {
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Args: quality (0 bicubic, 1 bilinear), level (0 plain, 1 SSE4.1, 2 AVX2).
void BM_ScaleOurs(benchmark::State& state) {
    const uint32_t flags[] = {0, kFilterSse41, kFilterSse41 | kFilterAvx2};
    const uint32_t want = flags[state.range(1)];
    if ((filter_detected_flags() & want) != want) {
        state.SkipWithError("processor lacks the instructions");
        return;
    }
    const FilterKernels& k = filter_kernels_at(want);
    Resampler r;
    r.prepare(kDw, kDh, kSw, kSh, static_cast<Quality>(state.range(0)));
    std::vector<uint32_t> out(size_t{kDw} * kDh);
    for (auto _ : state) {
        r.run(reinterpret_cast<const uint8_t*>(frame().data()), ptrdiff_t{kSw} * 4, out.data(), k);
        benchmark::DoNotOptimize(out.data());
    }
    fps(state);
}
BENCHMARK(BM_ScaleOurs)->ArgsProduct({{0, 1}, {0, 1, 2}})->Unit(benchmark::kMillisecond);

// Arg: libyuv filter mode (kFilterBilinear, kFilterBox).
void BM_ScaleLibyuv(benchmark::State& state) {
    std::vector<uint32_t> out(size_t{kDw} * kDh);
    const auto mode = static_cast<libyuv::FilterMode>(state.range(0));
    for (auto _ : state) {
        libyuv::ARGBScale(reinterpret_cast<const uint8_t*>(frame().data()), kSw * 4, kSw, kSh,
                          reinterpret_cast<uint8_t*>(out.data()), kDw * 4, kDw, kDh, mode);
        benchmark::DoNotOptimize(out.data());
    }
    fps(state);
}
BENCHMARK(BM_ScaleLibyuv)
    ->Arg(libyuv::kFilterBilinear)
    ->Arg(libyuv::kFilterBox)
    ->Unit(benchmark::kMillisecond);

// zimg on the same picture as three 8-bit planes (R, G, B; zimg works on
// planes). Arg: zimg filter (ZIMG_RESIZE_BILINEAR, ZIMG_RESIZE_BICUBIC with
// B = C = 1/3 as ours).
void BM_ScaleZimg(benchmark::State& state) {
    std::vector<uint8_t> in(size_t{kSw} * kSh * 3), out(size_t{kDw} * kDh * 3);
    for (size_t i = 0; i < size_t{kSw} * kSh; ++i)
        for (int c = 0; c < 3; ++c)
            in[c * size_t{kSw} * kSh + i] = static_cast<uint8_t>(frame()[i] >> (16 - 8 * c));
    zimg_image_format src, dst;
    zimg_image_format_default(&src, ZIMG_API_VERSION);
    zimg_image_format_default(&dst, ZIMG_API_VERSION);
    src.width = kSw, src.height = kSh, dst.width = kDw, dst.height = kDh;
    src.pixel_type = dst.pixel_type = ZIMG_PIXEL_BYTE;
    src.color_family = dst.color_family = ZIMG_COLOR_RGB;
    zimg_graph_builder_params params;
    zimg_graph_builder_params_default(&params, ZIMG_API_VERSION);
    params.resample_filter = static_cast<zimg_resample_filter_e>(state.range(0));
    params.filter_param_a = params.filter_param_b = 1.0 / 3.0;
    zimg_filter_graph* graph = zimg_filter_graph_build(&src, &dst, &params);
    if (!graph) {
        state.SkipWithError("zimg could not build the graph");
        return;
    }
    size_t tmp_size = 0;
    zimg_filter_graph_get_tmp_size(graph, &tmp_size);
    std::vector<uint8_t> tmp(tmp_size + 64);
    void* aligned_tmp =
        reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(tmp.data()) + 63) & ~uintptr_t{63});
    zimg_image_buffer_const in_buf;
    zimg_image_buffer out_buf;
    in_buf.version = ZIMG_API_VERSION;
    out_buf.version = ZIMG_API_VERSION;
    for (int c = 0; c < 3; ++c) {
        in_buf.plane[c].data = in.data() + c * size_t{kSw} * kSh;
        in_buf.plane[c].stride = kSw;
        in_buf.plane[c].mask = ZIMG_BUFFER_MAX;
        out_buf.plane[c].data = out.data() + c * size_t{kDw} * kDh;
        out_buf.plane[c].stride = kDw;
        out_buf.plane[c].mask = ZIMG_BUFFER_MAX;
    }
    for (auto _ : state) {
        zimg_filter_graph_process(graph, &in_buf, &out_buf, aligned_tmp, nullptr, nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    zimg_filter_graph_free(graph);
    fps(state);
}
BENCHMARK(BM_ScaleZimg)->Arg(ZIMG_RESIZE_BICUBIC)->Arg(ZIMG_RESIZE_BILINEAR)->Unit(benchmark::kMillisecond);

// The photograph at 1280 x 720 as 32-bit pixels, read through a frame source.
std::vector<uint32_t> photograph() {
    const char* name = std::getenv("FW_BENCH_PHOTO");
    if (!name) return {};
    FrameSource* fs = GFileOpen(name, 0, 0, 0, 0, 0, kDw, kDh, 0, 0, 0, 0, 0, 0, 0, 0, 256, 0, 0, 0, nullptr,
                                nullptr, nullptr);
    if (!fs) return {};
    std::vector<uint32_t> px;
    if (GFileGet(fs, 0, 0, 0, 100, 1.0f, 0))
        for (uint32_t y = 0; y < fs->output_height; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(fs->output + size_t{y} * fs->output_pitch);
            px.insert(px.end(), row, row + fs->output_width);
        }
    GFileClose(fs);
    return px;
}

// The best palette's own work on one frame: the histogram, the reduction to
// 236 colours (the window less the system colours) and the placement.
void BM_BestPalettePhotograph(benchmark::State& state) {
    using namespace fw::input::palette;
    const std::vector<uint32_t> px = photograph();
    if (px.empty()) {
        state.SkipWithError("set FW_BENCH_PHOTO to a photograph");
        return;
    }
    std::vector<uint64_t> histogram(kHistogramSize);
    const std::vector<Rgb> current(236);
    const std::vector<uint32_t> usage(236, 0);
    size_t distinct = 0;
    for (auto _ : state) {
        std::fill(histogram.begin(), histogram.end(), 0);
        for (uint32_t p : px) ++histogram[colour_index((p >> 16) & 255, (p >> 8) & 255, p & 255)];
        std::vector<ColourCount> colours;
        for (uint32_t i = 0; i < kHistogramSize; ++i)
            if (histogram[i]) colours.push_back({i, histogram[i]});
        distinct = colours.size();
        const std::vector<Rgb> palette = reduce_colours(std::move(colours), 236, nullptr);
        benchmark::DoNotOptimize(place_colours(palette, current, usage));
    }
    state.counters["colours"] = static_cast<double>(distinct);
}
BENCHMARK(BM_BestPalettePhotograph)->Unit(benchmark::kMillisecond);

}  // namespace
