// Delta coding: each channel's next sample as a masked delta from the
// reconstructed previous one, sent exactly when the masked delta would miss
// the sample by more than the error limit. Two passes over the same deltas:
// statistics for the trees, then the codes.
#include "kvtutil/audio/delta_coding.h"

#include <cstdlib>

namespace fw {
namespace {

constexpr uint8_t kMask8[10] = {0xFF, 0xFE, 0xFE, 0xFC, 0xFC, 0xF8, 0xF8, 0xF0, 0xF0, 0xE0};
constexpr uint16_t kLimit8[11] = {0, 1, 2, 2, 3, 6, 8, 12, 16, 24, 32};
constexpr uint16_t kMask16[10] = {0xFFFF, 0xFFFC, 0xFFF8, 0xFFF0, 0xFFC0,
                                  0xFF80, 0xFF00, 0xFE00, 0xFC00, 0xF800};
constexpr uint16_t kLimit16[11] = {0, 4, 8, 16, 64, 128, 256, 512, 1024, 2048, 3072};

uint32_t sample_at(std::span<const uint8_t> pcm, size_t frame, uint32_t channel, DeltaFormat f) {
    const uint32_t channels = f.stereo ? 2 : 1;
    if (!f.wide) return pcm[frame * channels + channel];
    const size_t at = (frame * channels + channel) * 2;
    return pcm[at] | uint32_t{pcm[at + 1]} << 8;
}

// The delta to code for sample s after reconstruction p.
uint32_t choose_delta(uint32_t p, uint32_t s, DeltaFormat f, DeltaParams params) {
    const uint32_t wrap = f.wide ? 0xFFFF : 0xFF;
    const uint32_t d = (s - p) & wrap;
    const uint32_t c = d & params.mask & wrap;
    int32_t error;
    if (f.wide) {
        const auto rebuilt = static_cast<int16_t>((p + c) & 0xFFFF);
        error = std::abs(int32_t{rebuilt} - static_cast<int16_t>(s));
    } else if (f.stereo) {
        // The plain sum: a falling sample always misses by more than any limit.
        error = std::abs(static_cast<int32_t>(p + c) - static_cast<int32_t>(s));
    } else {
        error = std::abs(static_cast<int32_t>((p + c) & 0xFF) - static_cast<int32_t>(s));
    }
    return static_cast<uint32_t>(error) > params.error_limit ? d : c;
}

// Runs every delta of the chunk through visit(channel, delta), in stream order.
template <typename Visit>
void for_each_delta(std::span<const uint8_t> pcm, size_t frames, DeltaFormat f, DeltaParams params,
                    Visit visit) {
    const uint32_t channels = f.stereo ? 2 : 1;
    const uint32_t wrap = f.wide ? 0xFFFF : 0xFF;
    uint32_t p[2] = {sample_at(pcm, 0, 0, f), f.stereo ? sample_at(pcm, 0, 1, f) : 0};
    for (size_t i = 1; i < frames; ++i) {
        for (uint32_t c = 0; c < channels; ++c) {
            const uint32_t delta = choose_delta(p[c], sample_at(pcm, i, c, f), f, params);
            visit(c, delta);
            p[c] = (p[c] + delta) & wrap;
        }
    }
}

}  // namespace

DeltaParams delta_params(uint32_t quality, bool wide) {
    const uint32_t q = quality % 100;
    const uint32_t i = q / 10;
    const uint32_t f = q % 10;
    const uint16_t* lim = wide ? kLimit16 : kLimit8;
    DeltaParams p;
    p.mask = wide ? kMask16[i] : kMask8[i];
    p.error_limit = lim[i] + (lim[i + 1] - lim[i]) * f / 10;
    return p;
}

uint32_t delta_encode(KVTFile* out, std::span<const uint8_t> pcm, DeltaFormat format, DeltaParams params,
                      std::array<HuffCoder*, 4> coders) {
    const uint32_t channels = format.stereo ? 2 : 1;
    const uint32_t per_channel = format.wide ? 2 : 1;
    const uint32_t frame_bytes = channels * per_channel;
    const size_t frames = pcm.size() / frame_bytes;
    if (frames == 0) return 0;
    const uint32_t trees = channels * per_channel;
    for (uint32_t t = 0; t < trees; ++t) HuffInitStats(coders[t]);
    for_each_delta(pcm, frames, format, params, [&](uint32_t c, uint32_t delta) {
        HuffAddStat(coders[size_t{c} * per_channel], delta & 0xFF);
        if (format.wide) HuffAddStat(coders[size_t{c} * per_channel + 1], delta >> 8);
    });

    KVTFilePutBits(out, 1u | (format.stereo ? 2u : 0u) | (format.wide ? 4u : 0u), 3);
    for (uint32_t t = 0; t < trees; ++t) {
        HuffSetOutput(coders[t], out);
        if (HuffStartEncode(coders[t]) < 0) return 0;
    }
    // First samples, last channel first, 16-bit samples high byte first.
    for (uint32_t c = channels; c-- > 0;) {
        const uint32_t s = sample_at(pcm, 0, c, format);
        if (format.wide) KVTFilePut8(out, s >> 8);
        KVTFilePut8(out, s & 0xFF);
    }
    for_each_delta(pcm, frames, format, params, [&](uint32_t c, uint32_t delta) {
        HuffEncode(coders[size_t{c} * per_channel], delta & 0xFF);
        if (format.wide) HuffEncode(coders[size_t{c} * per_channel + 1], delta >> 8);
    });
    KVTFileByteAlign(out);
    return static_cast<uint32_t>(frames * frame_bytes);
}

}  // namespace fw
