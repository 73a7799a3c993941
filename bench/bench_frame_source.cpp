// Frame sources: decoding our own still codecs from memory, and the fetch of
// one frame (rate stepping, row conversion, crop copy) from a raw frame file.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kvt_input.h"
#include "kvtutil/input/still/still_codec.h"

namespace {

void put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

// A 24-bit bottom-up BMP of w x h pixels.
std::vector<uint8_t> bmp24(uint32_t w, uint32_t h) {
    const uint32_t stride = (w * 3 + 3) & ~3u;
    std::vector<uint8_t> f = {'B', 'M'};
    put32(f, 54 + stride * h);
    put32(f, 0);
    put32(f, 54);
    put32(f, 40);
    put32(f, w);
    put32(f, h);
    f.insert(f.end(), {1, 0, 24, 0});
    for (int i = 0; i < 6; ++i) put32(f, 0);
    for (uint32_t i = 0; i < stride * h; ++i) f.push_back(static_cast<uint8_t>(i * 7));
    return f;
}

// A run-length coded true-colour TGA of w x h pixels (runs of 4).
std::vector<uint8_t> tga_rle(uint32_t w, uint32_t h) {
    std::vector<uint8_t> f = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    f.insert(f.end(), {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(h),
                       static_cast<uint8_t>(h >> 8), 24, 0});
    for (uint64_t i = 0; i < uint64_t{w} * h / 4; ++i)
        f.insert(f.end(), {0x83, static_cast<uint8_t>(i), 40, 200});
    return f;
}

// Args: width, height.
void BM_BmpDecode(benchmark::State& state) {
    const auto file = bmp24(static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(1)));
    for (auto _ : state) {
        fw::still::Picture p;
        benchmark::DoNotOptimize(fw::still::bmp_decode(file, p));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_BmpDecode)->Args({640, 480})->Args({1920, 1080});

void BM_TgaRleDecode(benchmark::State& state) {
    const auto file = tga_rle(static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(1)));
    for (auto _ : state) {
        fw::still::Picture p;
        benchmark::DoNotOptimize(fw::still::tga_decode(file, p));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}
BENCHMARK(BM_TgaRleDecode)->Args({640, 480})->Args({1920, 1080});

// Args: width, height, 1 for 8-bit delivery. Frames of a raw file with a
// palette, fetched in a loop (the source is reset at its end).
void BM_RawFetch(benchmark::State& state) {
    const uint32_t w = static_cast<uint32_t>(state.range(0)), h = static_cast<uint32_t>(state.range(1));
    const std::string name = "/tmp/fw_bench_" + std::to_string(::getpid()) + ".raw";
    std::vector<uint8_t> f = {'R', 'A', 'W', 'B'};
    put32(f, 8);
    put32(f, w);
    put32(f, h);
    put32(f, 4000);
    put32(f, 0);
    for (int i = 0; i < 768; ++i) f.push_back(static_cast<uint8_t>(i));
    for (int k = 0; k < 8; ++k) {
        put32(f, 1);
        for (uint64_t i = 0; i < uint64_t{w} * h; ++i) f.push_back(static_cast<uint8_t>(i + k));
    }
    std::FILE* out = std::fopen(name.c_str(), "wb");
    std::fwrite(f.data(), 1, f.size(), out);
    std::fclose(out);
    FrameSource* fs = GFileOpen(name.c_str(), state.range(2) ? 1 : 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                0, 256, 0, 0, 0, nullptr, nullptr, nullptr);
    uint32_t k = 0;
    for (auto _ : state) {
        if (k++ == fs->output_frame_count) {
            GFileReset(fs);
            k = 1;
        }
        benchmark::DoNotOptimize(GFileGet(fs, 0, 0, 0, 100, 1.0f, 0));
    }
    state.SetItemsProcessed(state.iterations() * w * h);
    GFileClose(fs);
    std::remove(name.c_str());
}
BENCHMARK(BM_RawFetch)->Args({640, 480, 0})->Args({640, 480, 1})->Args({1920, 1080, 0});

}  // namespace
