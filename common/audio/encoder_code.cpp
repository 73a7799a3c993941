// Coding one transform: the coded spectrum, its quantisation with the chosen
// band scales, and the bitstream (two coded floats, the band scale indexes,
// then the remaining coefficients in runs of equal bit width).
#include <algorithm>
#include <bit>
#include <cmath>

#include "common/audio/audio_float29.h"
#include "common/audio/audio_round.h"
#include "common/audio/audio_tables.h"
#include "common/audio/encoder_internal.h"

namespace fw {
namespace {

constexpr uint32_t kGroup = 8;  // coefficients per width group

uint32_t magnitude(int32_t v) { return static_cast<uint32_t>(v < 0 ? -v : v); }

}  // namespace

void audio_write_runs(const int32_t* quant, uint32_t n, AudioBitWriter& bw) {
    const uint32_t groups = (n - 2 + kGroup - 1) / kGroup;
    // Width of every group: the bits of its largest magnitude (at most 15,
    // magnitudes being clamped to 32767).
    uint8_t width[kAudioMaxTransform / kGroup];
    for (uint32_t g = 0; g < groups; ++g) {
        const uint32_t first = 2 + g * kGroup;
        const uint32_t last = std::min(first + kGroup, n);
        uint32_t largest = 0;
        for (uint32_t c = first; c < last; ++c) largest = std::max(largest, magnitude(quant[c]));
        width[g] = static_cast<uint8_t>(std::bit_width(largest));
    }

    uint32_t g = 0;
    while (g < groups) {
        const uint32_t w = width[g];
        const uint32_t left = groups - g;
        int r = -1;
        uint32_t len = 1;
        // Grow the run through the run-length table while the following
        // groups have the same width.
        while (r < 15 && len < left) {
            const uint32_t cand = std::min<uint32_t>(kAudioRunLength[r + 1], left);
            bool same = true;
            for (uint32_t x = g + len; x < g + cand && same; ++x) same = width[x] == w;
            if (!same) break;
            ++r;
            len = cand;
        }
        if (r < 0) {
            bw.put(0, 1);
        } else {
            bw.put(1, 1);
            bw.put(static_cast<uint32_t>(r), 4);
        }
        bw.put(w, 4);
        if (w != 0) {
            const uint32_t first = 2 + g * kGroup;
            const uint32_t last = std::min(first + len * kGroup, n);
            const int wi = static_cast<int>(w);
            for (uint32_t c = first; c < last; ++c) {
                const int32_t v = quant[c];
                bw.put(magnitude(v), wi);
                if (v != 0) bw.put(v < 0 ? 1u : 0u, 1);
            }
        }
        g += len;
    }
}

void audio_code_transform(OrvoAudioEncoder& e, const uint8_t* index, AudioBitWriter& bw) {
    const uint32_t n = e.n;
    float* c = e.coded;
    if (e.dct) {
        audio_dct_forward(e.fft, e.samples, c);
        c[0] *= 0.5f;
    } else {
        audio_rdft_forward(e.fft, e.samples, c);
    }
    const float scale = e.coef_scale;
    for (uint32_t i = 0; i < n; ++i) c[i] *= scale;

    bw.put(audio_float29_encode(c[0]), kAudioFloatBits);
    bw.put(audio_float29_encode(c[1]), kAudioFloatBits);
    for (uint32_t b = 0; b < e.band_count; ++b) bw.put(index[b], 8);

    int32_t* qv = e.quant;
    std::fill(qv, qv + n, 0);
    for (uint32_t b = 0; b < e.band_count; ++b) {
        const float inv = 1.0f / kAudioBandScale[index[b]];
        const uint32_t first = std::max(2u, 2 * e.bands[b]);
        const uint32_t last = 2 * e.bands[b + 1];
        for (uint32_t k = first; k < last; ++k) {
            const float v = c[k];
            if (v * v < e.ath_power[k]) {
                qv[k] = 0;
            } else {
                qv[k] = static_cast<int32_t>(std::clamp(round_half_away(v * inv), -32767.0f, 32767.0f));
            }
        }
    }
    audio_write_runs(qv, n, bw);
}

}  // namespace fw
