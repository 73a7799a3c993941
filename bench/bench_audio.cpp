// Transform audio codec: encode and decode speed of 44.1 kHz stereo (as
// samples per second and times real time), and the transforms alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "common/audio/audio_fft.h"
#include "common/audio/encoder.h"
#include "common/runtime/runtime.h"
#include "kvt_audio.h"

namespace {

constexpr uint32_t kRate = 44100;
constexpr uint32_t kChannels = 2;

// One second of a chord with some noise, interleaved stereo.
std::vector<int16_t> test_music() {
    // One second at 44100 frames of 2 channels gives 88200 interleaved samples.
    std::vector<int16_t> pcm(kRate * kChannels);
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> noise(-600, 600);
    for (uint32_t i = 0; i < kRate; ++i) {
        const double t = double(i) / kRate;
        // The peak of the three tones is 15000; with noise below 600 this stays far inside int16
        // range.
        const double chord = 6000 * std::sin(2 * M_PI * 261.6 * t) + 5000 * std::sin(2 * M_PI * 329.6 * t) +
                             4000 * std::sin(2 * M_PI * 392.0 * t);
        pcm[2 * i] = static_cast<int16_t>(chord + noise(rng));
        // The right channel carries 0.8 times the left chord, with its own noise.
        pcm[2 * i + 1] = static_cast<int16_t>(0.8 * chord + noise(rng));
    }
    return pcm;
}

// Codes `pcm` and returns the coded blocks back to back.
std::vector<uint8_t> encode_all(const std::vector<int16_t>& pcm, bool dct, uint32_t level) {
    std::vector<uint8_t> out;
    // The encoder is opened and closed per call, so each iteration includes its setup.
    fw::OrvoAudioEncoder* e = fw::OrvoAudioEncoderOpen(kRate, kChannels, dct);
    const auto* src = reinterpret_cast<const uint8_t*>(pcm.data());
    // total is in bytes: 2 per int16 sample.
    size_t pos = 0, total = pcm.size() * 2;
    for (;;) {
        void* area;
        uint32_t room, coded_bytes, decoded;
        const void* coded;
        fw::OrvoAudioEncoderInputArea(e, &area, &room);
        // Once all input is in, take becomes 0 and calls continue with empty input. The loop ends
        // when decoded comes back 0, and that last call's coded output is not appended.
        const auto take = static_cast<uint32_t>(std::min<size_t>(room, total - pos));
        std::memcpy(area, src + pos, take);
        pos += take;
        fw::OrvoAudioEncodeBlock(e, level, take, &coded, &coded_bytes, &decoded);
        if (decoded == 0) break;
        out.insert(out.end(), static_cast<const uint8_t*>(coded),
                   static_cast<const uint8_t*>(coded) + coded_bytes);
    }
    fw::OrvoAudioEncoderClose(e);
    return out;
}

void set_rates(benchmark::State& state, size_t frames) {
    // A frame is one sample per channel, so samples/s counts frames per second, not int16 values.
    state.counters["samples/s"] =
        benchmark::Counter(double(frames) * double(state.iterations()), benchmark::Counter::kIsRate);
    // Seconds of audio coded per second of wall time: 44100 frames per iteration at 10 ms per
    // iteration gives 100.
    state.counters["x_realtime"] =
        benchmark::Counter(double(frames) / kRate * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_AudioEncode44kStereo(benchmark::State& state) {
    const bool dct = state.range(0) != 0;
    const auto pcm = test_music();
    for (auto _ : state) benchmark::DoNotOptimize(encode_all(pcm, dct, 4));
    set_rates(state, pcm.size() / kChannels);
}
BENCHMARK(BM_AudioEncode44kStereo)->ArgName("dct")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_AudioDecode44kStereo(benchmark::State& state) {
    const bool dct = state.range(0) != 0;
    const auto pcm = test_music();
    // Coding happens once, outside the timed loop; only decoding is measured.
    const auto coded = encode_all(pcm, dct, 4);
    size_t frames = 0;
    for (auto _ : state) {
        OrvoAudioDecoder* d = OrvoAudioDecoderOpen(kRate, kChannels, dct);
        const uint8_t* p = coded.data();
        const uint8_t* end = p + coded.size();
        frames = 0;
        while (p < end) {
            const int16_t* s;
            uint32_t count;
            const void* next;
            // A false return stops this pass early, so frames counts only the blocks actually
            // decoded.
            if (!OrvoAudioDecodeBlock(d, &s, &count, p, static_cast<uint32_t>(end - p), &next)) break;
            benchmark::DoNotOptimize(s);
            // count is divided by 2 and then by the channel count: a count of 8192 adds 2048
            // frames.
            frames += count / 2 / kChannels;
            p = static_cast<const uint8_t*>(next);
        }
        OrvoAudioDecoderClose(d);
    }
    // frames is reset every iteration, so this is the count from the last pass, as set_rates
    // expects per-iteration frames.
    set_rates(state, frames);
}
BENCHMARK(BM_AudioDecode44kStereo)->ArgName("dct")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

enum Transform { kRdftForward, kRdftInverse, kDctForward, kDctInverse };

void BM_AudioTransform(benchmark::State& state) {
    const auto kind = static_cast<Transform>(state.range(0));
    const auto n = static_cast<uint32_t>(state.range(1));
    fw::AudioFft fft;
    fw::BlockPlan plan;
    fw::audio_fft_plan(plan, fft, n);
    // The plan is committed to one block with the argument 16 before audio_fft_init runs. The
    // block is released by utilfree after the loop, so fft is not used after that.
    void* block = fw::BlockPlanCommit(plan, 16);
    fw::audio_fft_init(fft);
    std::vector<float> x(n);
    std::mt19937 rng(1);
    // Inputs lie in -10000..9999.
    for (auto& v : x) v = float(rng() % 20000) - 10000.0f;
    std::vector<float> y(n);
    for (auto _ : state) {
        switch (kind) {
            case kRdftForward:
                fw::audio_rdft_forward(fft, x.data(), y.data());
                break;
            case kRdftInverse:
                fw::audio_rdft_inverse(fft, x.data(), y.data());
                break;
            case kDctForward:
                fw::audio_dct_forward(fft, x.data(), y.data());
                break;
            case kDctInverse:
                fw::audio_dct_inverse(fft, x.data(), y.data());
                break;
        }
        benchmark::DoNotOptimize(y.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
    utilfree(block);
}
// Four transform kinds times three sizes gives 12 runs.
BENCHMARK(BM_AudioTransform)
    ->ArgNames({"kind", "n"})
    ->ArgsProduct({{kRdftForward, kRdftInverse, kDctForward, kDctInverse}, {512, 2048, 4096}});

}  // namespace
