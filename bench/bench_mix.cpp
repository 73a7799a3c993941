// Track mixer: rewriting a 10-second, 25 fps movie with its 44.1 kHz stereo
// track copied (keep) or coded again from a fill callback (replace), in
// movie seconds per second ("x_realtime").
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "orvomake.h"

namespace {

constexpr uint32_t kFrames = 250;  // 10 s at 25 fps

struct Tone {
    uint64_t at = 0;
};

uint32_t tone(void* user, void* buffer, uint32_t bytes) {
    auto& t = *static_cast<Tone*>(user);
    auto* s = static_cast<int16_t*>(buffer);
    for (uint32_t i = 0; i < bytes / 2; ++i, ++t.at) {
        const double x = static_cast<double>(t.at / 2) / 44100.0;
        s[i] = static_cast<int16_t>(6000 * std::sin(2 * 3.14159265 * 440 * x) +
                                    3000 * std::sin(2 * 3.14159265 * 1250 * x));
    }
    return bytes;
}
uint32_t session_tone(OrvoMakeSession*, void* user, void* buffer, uint32_t bytes) {
    return tone(user, buffer, bytes);
}
uint32_t mix_tone(OrvoMixProgress*, void* user, void* buffer, uint32_t bytes) {
    return tone(user, buffer, bytes);
}

// The input movie, made once (64 x 48 gray frames and one track with id 1)
// and deleted at exit.
struct MovieFile {
    std::string path;
    ~MovieFile() { unlink(path.c_str()); }
};

const std::string& input_movie() {
    static const MovieFile file{[] {
        const std::string p = "/tmp/fw_bench_mix_" + std::to_string(getpid()) + ".orv";
        Tone t;
        const OrvoMakeTrack track{1, 44100, 16, 2, 4, &t, session_tone};
        OrvoMakeSession* s =
            OrvoMake(p.c_str(), 64 * 4, 64, 48, kFrames, 25, 0, 25, 1, 1, &track, 4, nullptr);
        std::vector<uint32_t> pixels(64 * 48, 0xFF606060u);
        for (uint32_t f = 0; f < kFrames; ++f) OrvoMakePutVideo(s, 500, 1000, f == 0, pixels.data());
        OrvoMakeClose(s, 0);
        return p;
    }()};
    return file.path;
}

void BM_OrvoMix(benchmark::State& state) {
    const bool replace = state.range(0) != 0;
    const std::string& in = input_movie();
    const std::string out = in + ".out.orv";
    for (auto _ : state) {
        Tone t;
        // Replacing: a fill callback for track 1. Keeping: a descriptor that
        // matches nothing, so every packet is copied.
        OrvoMixTrack d{replace ? 1u : 9u, 44100, 16, 2, 4, &t, replace ? mix_tone : nullptr};
        benchmark::DoNotOptimize(OrvoMix(in.c_str(), out.c_str(), 0, 0, 0, 0, 1, &d, nullptr));
    }
    unlink(out.c_str());
    state.counters["x_realtime"] = benchmark::Counter(
        kFrames / 25.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OrvoMix)->ArgName("replace")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
