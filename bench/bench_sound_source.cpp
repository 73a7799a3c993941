// Sound sources: 10 s of 16-bit stereo from a WAVE file delivered at the same
// rate, a higher one (interpolation) and a lower one (averaging), in
// sample frames per second of input.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "kvt_sound.h"

namespace {

// Ten seconds at 44100 Hz is 441000 sample frames, the count every run reports.
constexpr uint32_t kRate = 44100, kSeconds = 10;

// The WAVE file, written once per process.
const std::string& wave_file() {
    // A static initialiser builds the file once, and the process id in the name keeps concurrent
    // runs apart.
    static const std::string path = [] {
        const std::string p = "/tmp/fw_bench_sound_" + std::to_string(::getpid()) + ".wav";
        // The data is 44100 x 10 frames x 2 channels x 2 bytes = 1764000 bytes, and it follows a
        // 44-byte header.
        const uint32_t data = kRate * kSeconds * 4;
        std::vector<uint8_t> b(44 + data);
        // Writes v little-endian in n bytes at offset at.
        auto put = [&](size_t at, uint32_t v, int n) {
            for (int i = 0; i < n; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
        };
        std::copy_n("RIFF", 4, b.begin());
        // The RIFF size counts everything after its own 8 bytes, which is 36 header bytes plus the
        // data.
        put(4, 36 + data, 4);
        std::copy_n("WAVEfmt ", 8, b.begin() + 8);
        // The fmt chunk holds length 16, PCM format 1, 2 channels, the rate, a byte rate of kRate
        // x 4, a block align of 4 and 16 bits.
        put(16, 16, 4), put(20, 1, 2), put(22, 2, 2), put(24, kRate, 4), put(28, kRate * 4, 4), put(32, 4, 2),
            put(34, 16, 2);
        std::copy_n("data", 4, b.begin() + 36);
        put(40, data, 4);
        uint32_t x = 1;
        // Each sample byte is the top byte of a linear congruential step, so the content is noise.
        for (size_t i = 44; i < b.size(); ++i)
            b[i] = static_cast<uint8_t>((x = x * 1664525u + 1013904223u) >> 24);
        std::FILE* f = std::fopen(p.c_str(), "wb");
        std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
        return p;
    }();
    return path;
}

void BM_SoundSourceConvert(benchmark::State& state) {
    const auto out_rate = static_cast<uint32_t>(state.range(0));
    SoundSource* s = SFileOpen(wave_file().c_str(), out_rate, 16, 2, 0, 0, 0, 0, 0, 0, nullptr);
    if (!s) {
        state.SkipWithError("the sound source did not open");
        return;
    }
    std::vector<uint8_t> buffer(1 << 16);
    for (auto _ : state) {
        // Each iteration rewinds and reads until SFileGet returns 0, so it converts the whole
        // file.
        SFileReset(s);
        while (SFileGet(s, buffer.data(), static_cast<uint32_t>(buffer.size())) != 0) {
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    // Items are counted as input frames whatever the output rate, so the three runs compare per
    // second of source.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRate * kSeconds);
    SFileClose(s);
}

BENCHMARK(BM_SoundSourceConvert)->Arg(44100)->Arg(48000)->Arg(22050)->Unit(benchmark::kMillisecond);

}  // namespace
