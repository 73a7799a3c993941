// Conversion quality of the sound sources, measured (never timed): a 1 kHz
// sine and a 20 Hz to 10 kHz sweep taken 44100 -> 48000 -> 44100 Hz and
// 48000 -> 22050 Hz, the signal-to-noise ratio against the exact signal, and
// beside it sox's resampler on the same material when sox is installed. The
// floors hold our converter's measured values with a small margin.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>

#include "kvt_sound.h"
#include "tests/sound/sound_test_files.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"

namespace {

using namespace fwtest;

constexpr double kSeconds = 2.0;
constexpr double kAmplitude = 16384.0;

using Signal = std::function<double(double)>;  // value at time t in seconds

double sine(double t) { return kAmplitude * std::sin(2 * std::numbers::pi * 1000.0 * t); }
double sweep(double t) {
    const double f0 = 20.0, f1 = 10000.0;
    return kAmplitude * std::sin(2 * std::numbers::pi * (f0 * t + (f1 - f0) * t * t / (2 * kSeconds)));
}

std::vector<uint8_t> sampled(const Signal& s, uint32_t rate) {
    std::vector<uint8_t> b;
    const auto n = static_cast<uint32_t>(rate * kSeconds);
    for (uint32_t i = 0; i < n; ++i) push_le(b, static_cast<uint16_t>(std::lround(s(double(i) / rate))), 2);
    return b;
}

std::vector<uint8_t> pcm_of_wave(const std::vector<uint8_t>& file) {
    // The data chunk of a plain WAVE file (sox writes no extra chunks for 16-bit mono).
    for (size_t at = 12; at + 8 <= file.size();) {
        const uint32_t n =
            file[at + 4] | file[at + 5] << 8 | file[at + 6] << 16 | uint32_t(file[at + 7]) << 24;
        if (std::equal(file.begin() + at, file.begin() + at + 4, "data"))
            return {file.begin() + at + 8, file.begin() + at + 8 + std::min<size_t>(n, file.size() - at - 8)};
        at += 8 + n + (n & 1);
    }
    return {};
}

// SNR in dB of `pcm` (at `rate`) against the exact signal delayed by `delay`
// output samples, leaving out a tenth of a second at either end.
double snr(const std::vector<uint8_t>& pcm, uint32_t rate, const Signal& s, double delay = 0) {
    double signal = 0, noise = 0;
    const size_t n = pcm.size() / 2, edge = rate / 10;
    for (size_t i = edge; i + edge < n; ++i) {
        const double want = s((double(i) - delay) / rate);
        const double got = static_cast<int16_t>(pcm[2 * i] | pcm[2 * i + 1] << 8);
        signal += want * want;
        noise += (got - want) * (got - want);
    }
    return 10 * std::log10(signal / std::max(noise, 1e-9));
}

// The best SNR over delays of -2 to 2 output samples.
double aligned_snr(const std::vector<uint8_t>& pcm, uint32_t rate, const Signal& s) {
    double best = -1e9;
    for (int d = -200; d <= 200; d += 5) best = std::max(best, snr(pcm, rate, s, d / 100.0));
    return best;
}

std::vector<uint8_t> ours(const std::string& in, uint32_t rate, const std::string& out) {
    SoundPtr src(SFileOpen(in.c_str(), rate, 16, 1, 0, 0, 0, 0, 0, 0, nullptr));
    EXPECT_NE(src, nullptr);
    if (!src) return {};
    const std::vector<uint8_t> pcm = read_all(src.get(), 1 << 16);
    write_wave(out, pcm_wave(rate, 16, 1, pcm));
    return pcm;
}

std::vector<uint8_t> by_sox(const std::string& in, uint32_t rate, const std::string& out) {
    const ToolRun r = run_shell("sox " + shell_quoted(in) + " -b 16 " + shell_quoted(out) + " rate " +
                                std::to_string(rate));
    EXPECT_EQ(r.status, 0) << r.out;
    return pcm_of_wave(read_file_bytes(out));
}

bool have_sox() { return run_shell("command -v sox").status == 0; }

struct Path {
    const char* name;
    std::vector<uint32_t> rates;     // the material's rate, then each conversion's
    double sine_floor, sweep_floor;  // our plain SNR must reach these
};

class Quality : public ::testing::TestWithParam<Path> {};

TEST_P(Quality, SnrBesideSox) {
    const Path& p = GetParam();
    ScratchDir dir;
    for (const auto& [label, signal, floor] :
         {std::tuple<const char*, Signal, double>{"1 kHz sine", sine, p.sine_floor},
          std::tuple<const char*, Signal, double>{"sweep", sweep, p.sweep_floor}}) {
        const std::string start = dir.file("start.wav");
        write_wave(start, pcm_wave(p.rates[0], 16, 1, sampled(signal, p.rates[0])));
        std::string ours_in = start, sox_in = start;
        std::vector<uint8_t> a, b;
        for (size_t i = 1; i < p.rates.size(); ++i) {
            const std::string o = dir.file("ours" + std::to_string(i) + ".wav");
            const std::string s = dir.file("sox" + std::to_string(i) + ".wav");
            a = ours(ours_in, p.rates[i], o);
            if (have_sox()) b = by_sox(sox_in, p.rates[i], s);
            ours_in = o, sox_in = s;
        }
        const uint32_t rate = p.rates.back();
        const double plain = snr(a, rate, signal), aligned = aligned_snr(a, rate, signal);
        std::printf("%s, %s: ours %.1f dB (%.1f dB at the best delay)", p.name, label, plain, aligned);
        if (!b.empty())
            std::printf(", sox %.1f dB (%.1f dB at the best delay)", snr(b, rate, signal),
                        aligned_snr(b, rate, signal));
        std::printf("\n");
        EXPECT_GE(plain, floor) << label;
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, Quality,
                         ::testing::Values(Path{"44100 -> 48000 -> 44100", {44100, 48000, 44100}, 38.0, 23.5},
                                           Path{"48000 -> 22050", {48000, 22050}, 15.5, 2.0}),
                         [](const auto& info) {
                             return info.index ? std::string("Down") : std::string("RoundTrip");
                         });

}  // namespace
