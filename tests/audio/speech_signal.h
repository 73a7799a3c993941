// A deterministic speech-like stereo test signal: voiced syllables (a
// glottal pulse train with a moving pitch through three formant resonators
// that glide between vowels) alternating with hiss-like consonants and short
// pauses, picked up by two microphones at different distances (the right one
// quieter and 0.4 ms later).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace fwtest {

namespace speech_detail {

// Two-pole resonator at `freq` Hz with bandwidth `width` Hz, unit gain near
// its peak.
struct Resonator {
    double y1 = 0, y2 = 0;
    double step(double x, double freq, double width, double rate) {
        const double r = std::exp(-std::numbers::pi * width / rate);
        const double b1 = 2 * r * std::cos(2 * std::numbers::pi * freq / rate), b2 = -r * r;
        const double y = (1 - r) * x + b1 * y1 + b2 * y2;
        y2 = y1;
        y1 = y;
        return y;
    }
};

struct Vowel {
    double f1, f2, f3;
};

constexpr Vowel kVowels[] = {
    {730, 1090, 2440}, {270, 2290, 3010}, {300, 870, 2240}, {530, 1840, 2480}, {570, 840, 2410}};

}  // namespace speech_detail

// `frames` sample frames of mono speech at `rate` Hz, peak about 12000.
inline std::vector<double> make_speech_mono(uint32_t rate, uint32_t frames, uint32_t seed = 7) {
    using namespace speech_detail;
    std::vector<double> out(frames);
    std::mt19937 rng(seed);
    std::normal_distribution<double> hiss(0.0, 1.0);
    Resonator formant[3], fricative;
    const double pi = std::numbers::pi;
    const double syllable = 0.22;  // seconds: 0.15 voiced, then a consonant or a pause
    double phase = 0;
    for (uint32_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        const auto n = static_cast<uint32_t>(t / syllable);
        const double in = std::fmod(t, syllable);
        const Vowel& a = kVowels[n % 5];
        const Vowel& b = kVowels[(n * 3 + 1) % 5];
        double x = 0;
        if (in < 0.15) {
            // Pitch wanders between about 95 and 165 Hz.
            const double f0 = 130 + 35 * std::sin(2 * pi * 0.9 * t) + 8 * std::sin(2 * pi * 5.3 * t);
            phase += f0 / rate;
            phase -= std::floor(phase);
            // Rosenberg-like glottal pulse: open for 60% of the period.
            const double open = 0.6;
            const double pulse =
                phase < open ? 0.5 * (1 - std::cos(pi * phase / open)) * (1 - phase / open) : 0;
            const double glide = in / 0.15;
            const double env = std::sin(pi * glide);  // rise and fall of the syllable
            x = 4 * pulse * env;
            const double f[3] = {a.f1 + (b.f1 - a.f1) * glide, a.f2 + (b.f2 - a.f2) * glide,
                                 a.f3 + (b.f3 - a.f3) * glide};
            const double widths[3] = {80, 100, 140};
            double y = 0;
            for (int k = 0; k < 3; ++k) y += formant[k].step(x, f[k], widths[k], rate) * (k == 0 ? 1.0 : 0.6);
            out[i] = y;
        } else {
            for (auto& r : formant) r.step(0, 500, 100, rate);  // let the resonances ring out
            const bool consonant = n % 3 != 2;
            const double env = consonant ? std::sin(pi * (in - 0.15) / (syllable - 0.15)) : 0.0;
            const double centre = std::min(4500.0 + 500.0 * (n % 4), 0.4 * rate);
            out[i] = fricative.step(hiss(rng) * env * 0.12, centre, 1800, rate);
        }
    }
    double peak = 1e-9;
    for (double v : out) peak = std::max(peak, std::fabs(v));
    for (double& v : out) v *= 12000 / peak;
    return out;
}

// Interleaved stereo speech: left as spoken, right at 0.6 times the level and
// 0.4 ms later.
inline std::vector<int16_t> make_speech_stereo(uint32_t rate, uint32_t frames) {
    const std::vector<double> s = make_speech_mono(rate, frames);
    const auto delay = static_cast<uint32_t>(std::lround(0.0004 * rate));
    std::vector<int16_t> pcm(size_t{frames} * 2);
    for (uint32_t i = 0; i < frames; ++i) {
        pcm[2 * size_t{i}] = static_cast<int16_t>(std::lround(s[i]));
        pcm[2 * size_t{i} + 1] = static_cast<int16_t>(std::lround(i >= delay ? 0.6 * s[i - delay] : 0.0));
    }
    return pcm;
}

}  // namespace fwtest
