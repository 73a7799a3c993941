// Decoding real movies through the Orvo reader on one thread, with and without
// the conversion to 32-bit pixels. The movies are named by FW_BENCH_ORV, a
// colon-separated list of .orv files (none: these benchmarks are not
// registered). Made for the speed figures with bench/make-pan-clip, e.g.
//
//   bench/make-pan-clip /tmp/pan720.y4m 1280x720 48
//   build/bin/orvo /tmp/pan720.y4m /tmp/pan720.orv /d1000000 /o
//   FW_BENCH_ORV=/tmp/pan720.orv build/bin/fw_bench --benchmark_filter=OrvoClip
//
// The clip loops (the reader's step after the last frame goes to the first),
// so every key and inter frame counts in proportion.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kvt_reader.h"

namespace {

void decode_clip(benchmark::State& state, const std::string& path, bool convert) {
    // Synchronous reads and no sound track: the picture path alone.
    const uint32_t open_flags = ORVO_READER_SYNC | ORVO_READER_TRACK_LIST;
    OrvoReaderSelectTracks(0, nullptr);
    OrvoReader* reader = OrvoReaderOpen(path.c_str(), open_flags);
    if (!reader) {
        state.SkipWithError(("cannot open " + path + ": " + OrvoReaderLastError()).c_str());
        return;
    }
    const uint32_t width = reader->width, height = reader->height;
    std::vector<uint32_t> pixels(size_t{width} * height);
    for (auto _ : state) {
        if (OrvoReaderDecodeFrame(reader) != 0) {
            state.SkipWithError("decode failed");
            break;
        }
        if (convert)
            OrvoReaderBlit(reader, pixels.data(), static_cast<int32_t>(width * 4), height, 0, 0,
                           YUV_SURFACE_32);
        OrvoReaderStep(reader);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(std::to_string(width) + "x" + std::to_string(height) + ", " +
                   std::to_string(reader->frames) + " frames");
    OrvoReaderClose(reader);
}

std::vector<std::string> clips_from_environment() {
    std::vector<std::string> clips;
    const char* list = std::getenv("FW_BENCH_ORV");
    if (!list) return clips;
    std::string rest = list;
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        std::string item = rest.substr(0, colon);
        if (!item.empty()) clips.push_back(std::move(item));
        if (colon == std::string::npos) break;
        rest.erase(0, colon + 1);
    }
    return clips;
}

const bool g_registered = [] {
    for (const std::string& clip : clips_from_environment()) {
        const std::string name = std::filesystem::path(clip).stem().string();
        benchmark::RegisterBenchmark(("BM_OrvoClip/decode/" + name).c_str(), decode_clip, clip, false)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_OrvoClip/decode_to_32bpp/" + name).c_str(), decode_clip, clip, true)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
