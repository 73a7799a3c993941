// Writes the demo sound as a PCM WAVE file (16-bit stereo, 22050 Hz, as long
// as the demo clip): a three-note chord sweeping upwards, panned slowly from
// left to right, with short speech-like bursts (noise shaped by a moving
// resonance and an amplitude contour) every 0.6 seconds, and a moment of
// silence at the clip's scene cut. Computed from integers, a fixed-seed
// generator and the standard maths functions, so the bytes do not depend on
// anything but the program.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

void put16(std::FILE* f, uint32_t v) {
    const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    std::fwrite(b, 1, 2, f);
}
void put32(std::FILE* f, uint32_t v) {
    put16(f, v & 0xFFFF);
    put16(f, v >> 16);
}

int16_t to16(double v) {
    const double c = v > 1 ? 1 : v < -1 ? -1 : v;
    return static_cast<int16_t>(std::lround(c * 32000));
}

}  // namespace

int main(int argc, char** argv) {
    // Length in milliseconds; the default matches the demo clip (64 frames at 24 per second).
    int ms = 2667;
    if (argc < 2 || argc > 3 || (argc == 3 && (std::sscanf(argv[2], "%d", &ms) != 1 || ms < 1 || ms > 600000))) {
        std::fprintf(stderr, "usage: %s output.wav [MILLISECONDS (1..600000)]\n", argv[0]);
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    const uint32_t samples = static_cast<uint32_t>(static_cast<uint64_t>(ms) * kRate / 1000);
    const uint32_t data = samples * 4;
    std::fwrite("RIFF", 1, 4, out);
    put32(out, 36 + data);
    std::fwrite("WAVEfmt ", 1, 8, out);
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, 2);
    put32(out, kRate);
    put32(out, kRate * 4);
    put16(out, 4);
    put16(out, 16);
    std::fwrite("data", 1, 4, out);
    put32(out, data);

    std::mt19937 rng(11);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    const double ratios[3] = {1.0, 1.25, 1.5};  // a major chord
    double phase[3] = {};
    double low = 0, band = 0;  // the bursts' resonant filter state
    const double silence_from = ms * 2.0 / 3.0 / 1000.0, silence_to = silence_from + 0.15;
    for (uint32_t i = 0; i < samples; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double base = 220.0 * std::pow(2.0, t / 2.0);  // one octave every two seconds
        double chord = 0;
        for (int k = 0; k < 3; ++k) {
            phase[k] += 2 * kPi * base * ratios[k] / kRate;
            chord += std::sin(phase[k]) / 3;
        }
        // Bursts: 0.25 s of noise every 0.6 s through a resonance gliding from 500 to 2500 Hz.
        const double in_burst = std::fmod(t, 0.6);
        double burst = 0;
        const double centre = 500 + 8000 * in_burst;
        const double fc = 2 * std::sin(kPi * centre / kRate);
        const double x = noise(rng);
        low += fc * band;
        band += fc * (x - low - 0.3 * band);
        if (in_burst < 0.25) burst = band * std::sin(kPi * in_burst / 0.25) * 0.3;
        const bool quiet = t >= silence_from && t < silence_to;
        const double pan = t / (ms / 1000.0);  // 0 = left, 1 = right
        const double left = quiet ? 0 : 0.5 * chord * (1 - pan) + burst;
        const double right = quiet ? 0 : 0.5 * chord * pan + burst;
        put16(out, static_cast<uint16_t>(to16(left)));
        put16(out, static_cast<uint16_t>(to16(right)));
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
