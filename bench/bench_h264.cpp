// 720p H.264 frames per second: the OpenH264 adapter alone, and the same
// stream in an AVI and an MP4 file fetched through a frame source (GFileGet), so that the
// reader's own share (reading chunks, display order, conversion to 32-bit
// pixels, the output copy) shows as the difference. The clip is made once
// with x264; without x264 the benchmarks report that and skip.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "kvt_input.h"
#include "kvtutil/input/video/h264_decoder.h"
#include "tests/support/avi_writer.h"
#include "tests/support/mp4_writer.h"

namespace {

constexpr uint32_t W = 1280, H = 720, kFrames = 30;

// ok is true only when x264 succeeded and the stream split into exactly kFrames units. The AVI and
// MP4 paths name files holding the same units.
struct Clip {
    bool ok = false;
    std::string avi, mp4;
    std::vector<std::vector<uint8_t>> units;
};

std::vector<uint8_t> slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

const Clip& clip() {
    // A function-local static is built once, on first use, and shared by all three benchmarks.
    static const Clip c = [] {
        Clip c;
        const std::string dir = "/tmp/fw_bench_h264_" + std::to_string(::getpid());
        // Any early return leaves ok false, and the benchmarks skip on that.
        if (std::system(("mkdir -p " + dir).c_str()) != 0) return c;
        {
            std::ofstream y4m(dir + "/in.y4m", std::ios::binary);
            y4m << "YUV4MPEG2 W" << W << " H" << H << " F25:1 Ip A1:1 C420jpeg\n";
            // 1280 x 720 x 1.5 = 1382400 bytes. Chroma stays at 0x80 and only luma is rewritten
            // per frame.
            std::string frame(size_t{W} * H * 3 / 2, '\x80');
            for (uint32_t k = 0; k < kFrames; ++k) {
                for (uint32_t y = 0; y < H; ++y)
                    for (uint32_t x = 0; x < W; ++x)
                        frame[size_t{y} * W + x] =
                            static_cast<char>((x * 3 + y * 2 + ((x ^ y) & 24) * 3 + k * 4) & 255);
                y4m << "FRAME\n" << frame;
            }
        }
        const std::string cmd =
            "x264 --quiet --aud --keyint 30 -o " + dir + "/clip.264 " + dir + "/in.y4m >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0) return c;
        const auto b = slurp(dir + "/clip.264");
        std::vector<size_t> starts;
        for (size_t i = 0; i + 4 < b.size(); ++i)
            if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1 && (b[i + 3] & 31) == 9) starts.push_back(i);
        for (size_t k = 0; k < starts.size(); ++k)
            c.units.emplace_back(
                b.begin() + static_cast<std::ptrdiff_t>(starts[k]),
                b.begin() + static_cast<std::ptrdiff_t>(k + 1 < starts.size() ? starts[k + 1] : b.size()));
        fwtest::AviVideoSpec v;
        v.width = W, v.height = H, v.bits = 24, v.compression = fwtest::avi_fourcc("H264"), v.rate = 25;
        v.frames = c.units;
        v.key.assign(v.frames.size(), false);
        // Only the first unit is marked key, in line with --keyint 30 over 30 frames.
        if (!v.key.empty()) v.key[0] = true;
        c.avi = dir + "/clip.avi";
        fwtest::write_avi(c.avi, v);
        fwtest::Mp4Video m;
        m.width = W, m.height = H, m.units = c.units, m.key = v.key;
        c.mp4 = dir + "/clip.mp4";
        fwtest::write_mp4(c.mp4, m);
        c.ok = c.units.size() == kFrames;
        return c;
    }();
    return c;
}

void BM_H264AdapterDecode(benchmark::State& state) {
    if (!clip().ok) return state.SkipWithError("x264 could not make the clip");
    int64_t frames = 0;
    for (auto _ : state) {
        // A new decoder per iteration puts its creation in the measurement.
        auto decoder = fw::video::H264Decoder::create();
        fw::video::Planes p;
        for (const auto& u : clip().units)
            frames += decoder->decode(u, p) == fw::video::H264Decoder::Result::picture;
        while (decoder->flush(p) == fw::video::H264Decoder::Result::picture) ++frames;
        benchmark::DoNotOptimize(p.y);
    }
    // frames sums over all iterations, as SetItemsProcessed expects a total.
    state.SetItemsProcessed(frames);
}
BENCHMARK(BM_H264AdapterDecode)->Unit(benchmark::kMillisecond);

void through_gfileget(benchmark::State& state, const std::string& file) {
    if (!clip().ok) return state.SkipWithError("x264 could not make the clip");
    int64_t frames = 0;
    for (auto _ : state) {
        // The source is opened per iteration, so opening the container is part of each
        // measurement.
        FrameSource* fs = GFileOpen(file.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 256, 0, 0, 0,
                                    nullptr, nullptr, nullptr);
        if (!fs) return state.SkipWithError("the movie did not open");
        for (uint32_t k = 0; k < fs->output_frame_count; ++k) frames += GFileGet(fs, 0, 0, 0, 100, 1.0f, 0);
        benchmark::DoNotOptimize(fs->output);
        GFileClose(fs);
    }
    state.SetItemsProcessed(frames);
}

void BM_H264AviThroughGFileGet(benchmark::State& state) { through_gfileget(state, clip().avi); }
BENCHMARK(BM_H264AviThroughGFileGet)->Unit(benchmark::kMillisecond);

void BM_H264Mp4ThroughGFileGet(benchmark::State& state) { through_gfileget(state, clip().mp4); }
BENCHMARK(BM_H264Mp4ThroughGFileGet)->Unit(benchmark::kMillisecond);

}  // namespace
