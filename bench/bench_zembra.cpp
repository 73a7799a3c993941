// Zembra picture decoding through the reader (640 x 480, random runs of every
// block type of "ZMB4", the movie held in memory), and Huffman code building
// on flat 16-bit statistics.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <vector>

#include "kvt_huff.h"
#include "kvt_zembra.h"
#include "tests/zembra/zembra_test_util.h"

namespace {

// All pictures are 640 x 480 and the movie has 8 of them.
constexpr uint32_t kWidth = 640, kHeight = 480, kFrames = 8;

std::string make_movie() {
    // The process id in the file name keeps concurrent benchmark processes from sharing one file.
    const auto path =
        std::filesystem::temp_directory_path() / ("fw_bench_zembra_" + std::to_string(getpid()) + ".zmb");
    std::mt19937 rng(1);
    fwtest::MovieSpec spec;
    spec.magic4 = true;
    spec.width = kWidth;
    spec.coded_height = kHeight;
    std::vector<fwtest::FrameSpec> frames(kFrames);
    std::vector<uint8_t> previous;
    // Each picture is generated with the previous one's pixels, which are empty for the first
    // picture. It is then coded with its own runs into that frame's spec.
    for (auto& f : frames) {
        const auto p = fwtest::random_picture(rng, kWidth, kHeight, true, previous);
        fw::zembra::code_picture(p.pixels, kWidth, kHeight, true, p.runs, f.picture);
        previous = p.pixels;
    }
    fw::zembra::write_zembra(path.c_str(), spec, frames);
    return path.string();
}

void BM_ZembraDecodeFrame(benchmark::State& state) {
    const std::string path = make_movie();
    ZembMovie* movie = ZembOpen(path.c_str(), 0, 1u << 24);
    // One byte per pixel, 307200 bytes, is attached as the decode target.
    std::vector<uint8_t> buffer(kWidth * kHeight);
    ZembAttachBuffer(movie, 0, 0, kWidth, kHeight, buffer.data(), 0);
    // Each iteration decodes the current frame and then advances. The time therefore covers one
    // frame's decode plus the step to the next frame.
    for (auto _ : state) {
        ZembDecodeFrame(movie);
        ZembAdvance(movie);
        benchmark::DoNotOptimize(buffer.data());
    }
    // Items are pixels per decoded frame, so the rate reads as pixels per second.
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
    // The movie is closed before its file is removed.
    ZembClose(movie);
    std::filesystem::remove(path);
}
BENCHMARK(BM_ZembraDecodeFrame)->Unit(benchmark::kMicrosecond);

void BM_HuffBuildFlat(benchmark::State& state) {
    // The file set as the coder's output is removed after both are closed.
    const auto path = std::filesystem::temp_directory_path() / ("fw_bench_huff_" + std::to_string(getpid()));
    KVTFile* f = KVTFileCreate(65536, path.c_str());
    HuffCoder* c = HuffOpen(0);
    HuffSetOutput(c, f);
    std::mt19937 rng(2);
    std::vector<uint32_t> values(static_cast<size_t>(state.range(0)));
    // Values are uniform over 0 .. range - 1, which gives the flat statistics over 4096 or 65536
    // symbols.
    for (auto& v : values) v = rng() % static_cast<uint32_t>(state.range(0));
    for (auto _ : state) {
        // Statistics are reset each iteration, so every pass counts the same values before
        // HuffStartEncode, and the timing covers counting plus the start of encoding.
        HuffInitStats(c);
        for (uint32_t v : values) HuffAddStat(c, v);
        benchmark::DoNotOptimize(HuffStartEncode(c));
    }
    HuffClose(c);
    KVTFileClose(f);
    std::filesystem::remove(path);
}
BENCHMARK(BM_HuffBuildFlat)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond);

}  // namespace
