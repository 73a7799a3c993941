// Perceptual model of the audio encoder: from one transform's samples, the
// noise each band may hide and, from that, each band's scale index.
//
// The model looks at the real Fourier spectrum of the block (its edges left
// out), measures per band the energy and how predictable each bin's magnitude
// and phase are from the two previous blocks (a predictable bin is tonal and
// masks less), spreads both energies across neighbouring bands, and
// turns the result into an allowed noise energy per band. Each band then gets
// the coarsest scale whose rounding noise stays within its allowance, raised
// to the hearing threshold at the chosen level.
#include <algorithm>
#include <cmath>

#include "common/audio/audio_round.h"
#include "common/audio/audio_tables.h"
#include "common/audio/encoder_internal.h"

namespace fw {
namespace {

constexpr float kMinPower = 0.0005f;

// The analysis sees the first and last n/32 values of the block as zero: the
// edges overlap the neighbouring blocks, which carry them in full.
void clear_edges(float* a, uint32_t n) {
    const uint32_t v = n / 32;
    for (uint32_t i = 0; i < v; ++i) {
        a[i] = 0.0f;
        a[n - v + i] = 0.0f;
    }
}

// Rounding noise of the band's coefficients at scale index `a`.
float band_noise(const float* coef, uint32_t first, uint32_t last, uint32_t a) {
    const float q = kAudioBandScale[a];
    const float r = 1.0f / q;
    float noise = 0.0f;
    for (uint32_t c = first; c < last; ++c) {
        // Rounded half away from zero and limited to 15 bits: the limit applied
        // before truncating gives the same value and keeps the loop free of
        // branches.
        const float v = coef[c];
        const float x = v * r;
        const float a = std::min(std::fabs(x) + 0.5f, 32767.0f);
        const float k = std::copysign(static_cast<float>(static_cast<int32_t>(a)), x);
        const float d = k * q - v;
        noise += d * d;
    }
    return noise;
}

}  // namespace

void audio_choose_scales(OrvoAudioEncoder& e, uint32_t slot, float m, uint8_t* index) {
    const uint32_t n = e.n;
    const uint32_t half = n / 2;
    const uint32_t nb = e.band_count;
    float* a = e.analysis;

    // Analysis spectrum.
    std::copy(e.samples, e.samples + n, a);
    clear_edges(a, n);
    audio_rdft_forward(e.fft, a, a);
    for (uint32_t i = 0; i < n; ++i) a[i] *= e.coef_scale;
    a[0] = 1.0f;
    a[1] = 0.0f;

    // Bin powers and phases.
    float* p = e.power;
    float* ph = e.phase;
    p[0] = 1.0f;
    ph[0] = 0.0f;
    for (uint32_t k = 1; k < half; ++k) {
        const float re = a[size_t{2} * k], im = a[2 * k + 1];
        const float pw = re * re + im * im;
        if (pw <= kMinPower) {
            p[k] = kMinPower;
            ph[k] = 0.0f;
        } else {
            p[k] = pw;
            ph[k] = std::atan2(-im, re);
        }
    }

    // Band energy and its tonal part, updating the history.
    float energy[kAudioMaxBands];
    float tonal[kAudioMaxBands];
    AudioHistory& h = e.history[slot];
    for (uint32_t b = 0; b < nb; ++b) {
        float sum = 0.0f, w = 0.0f, t = 0.0f;
        const uint32_t lo = e.bands[b], hi = e.bands[b + 1];
        for (uint32_t k = lo; k < hi; ++k) {
            sum += p[k];
            const float r = std::sqrt(p[k]);
            const float rp = 2.0f * h.magnitude[k] - h.magnitude_before[k];
            const float pp = 2.0f * h.phase[k] - h.phase_before[k];
            h.magnitude_before[k] = h.magnitude[k];
            h.magnitude[k] = r;
            h.phase_before[k] = h.phase[k];
            h.phase[k] = ph[k];
            const float denom = r + std::fabs(rp);
            float u = 0.5f;
            if (denom >= 2.5f) {
                const float dp = pp - ph[k], dr = rp - r;
                // Kept within 0.05 .. 0.5: a bin predicted almost exactly is as
                // tonal as the scale goes, an erratic one counts as noise.
                u = std::clamp(std::sqrt(dp * dp + dr * dr) / denom, 0.05f, 0.5f);
            }
            const float tonality = -0.43f * std::log(u) - 0.29f;
            w += r;
            t += r * tonality;
        }
        energy[b] = sum;
        tonal[b] = w >= 2.5f * static_cast<float>(hi - lo) ? sum * t / w : 0.0f;
    }

    // Spreading and allowed noise per band.
    const float level_term = m >= 48.0f ? 12.0f : m * 0.25f;
    for (uint32_t i = 0; i < nb; ++i) {
        float s = 0.0f, st = 0.0f;
        for (uint32_t j = 0; j < nb; ++j) {
            const float f = audio_spread(static_cast<int>(i) - static_cast<int>(j));
            s += energy[j] * f;
            st += tonal[j] * f;
        }
        float d = s <= kMinPower ? 0.0f : std::clamp(st / s, 0.0f, 1.0f);
        const double level_db = 10.0 * std::log10(static_cast<double>(s));
        const float hdb =
            e.threshold_base + d * (static_cast<float>(i) + 14.5f) + (1.0f - d) * 5.5f - level_term;
        float allowed = 0.0f;
        if (!(level_db < hdb)) allowed = static_cast<float>(std::pow(10.0, (level_db - hdb) / 10.0));
        allowed *= e.norm[i];

        // Coarsest scale whose noise stays within the allowance.
        const uint32_t first = 2 * e.bands[i], last = 2 * e.bands[i + 1];
        uint32_t lo = 0, hi = 256, cur = 128, best_index = 0;
        float best_noise = 0.0f;
        for (;;) {
            const float noise = band_noise(a, first, last, cur);
            if (noise <= allowed) {
                lo = cur;
                if (noise >= best_noise) {
                    best_index = cur;
                    best_noise = noise;
                }
            } else {
                hi = cur;
            }
            const uint32_t next = (lo + hi) / 2;
            if (next == cur) break;
            cur = next;
        }

        // Never finer than the hearing threshold at this level needs.
        if (best_index < 255) {
            const double floor_db = static_cast<double>(m) * 0.5 + static_cast<double>(e.band_ath[i]);
            if (floor_db > best_index * 0.664) {
                const double want = round_half_even((floor_db + 0.3319) * 1.5060241);
                best_index = want >= 255.0 ? 255u : static_cast<uint32_t>(want);
            }
        }
        index[i] = static_cast<uint8_t>(best_index);
    }
}

}  // namespace fw
