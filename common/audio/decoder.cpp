// Transform audio decoder: bitstream parsing, inverse transforms, output
// scaling and the cross-fade between blocks.
#include "common/audio/decoder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#include "common/audio/audio_float29.h"
#include "common/audio/audio_round.h"
#include "common/audio/audio_tables.h"
#include "common/plane/bitreader.h"
#include "common/runtime/runtime.h"

namespace fw {
namespace {

// Reads one transform's n coefficients into c. Bits past the end of the input
// read as zeros; the caller checks the reader's overrun flag afterwards. Every
// run advances by at least one coefficient, so the loop ends after at most
// n - 2 runs whatever the input.
void read_coefficients(const OrvoAudioDecoder& d, BitReader& br, float* c) {
    const uint32_t n = d.n;
    const uint32_t nb = d.band_count;
    c[0] = audio_float29_decode(br.read(kAudioFloatBits));
    c[1] = audio_float29_decode(br.read(kAudioFloatBits));
    float q[kAudioMaxBands];
    for (uint32_t b = 0; b < nb; ++b) q[b] = kAudioBandScale[br.read(8)];

    float scale = 0.0f;
    uint32_t k = 0;  // next band to enter
    uint32_t j = 2;
    while (j < n) {
        uint32_t run = 8;
        if (br.read_bit()) run = 8u * kAudioRunLength[br.read(4)];
        const uint32_t end = std::min(j + run, n);
        const int w = static_cast<int>(br.read(4));
        if (w == 0) {
            std::fill(c + j, c + end, 0.0f);
            j = end;
            while (k < nb && end > 2 * d.bands[k]) scale = q[k++];
        } else {
            for (; j < end; ++j) {
                if (k < nb && j == 2 * d.bands[k]) scale = q[k++];
                const uint32_t v = br.read(w);
                if (v == 0) {
                    c[j] = 0.0f;
                } else {
                    const float a = static_cast<float>(v) * scale;
                    c[j] = br.read_bit() ? -a : a;
                }
            }
        }
        if (br.overrun()) return;  // the rest is zeros: no need to walk it
    }
}

}  // namespace

void audio_cross_fade(int16_t* out, const int16_t* saved, uint32_t m) {
    const int shift = std::countr_zero(m);
    const auto mm = static_cast<int32_t>(m);
    for (int32_t i = 0; i < mm; ++i) {
        // Arithmetic shift floors toward minus infinity, like the division it
        // replaces for a power-of-two m.
        const int32_t v = (int32_t{saved[i]} * (mm - i) + int32_t{out[i]} * i) >> shift;
        out[i] = static_cast<int16_t>(v);
    }
}

OrvoAudioDecoder* audio_decoder_open(uint32_t rate, uint32_t channels, uint32_t dct) {
    AudioLayout layout;
    if (!audio_layout(rate, channels, (dct & 1u) != 0, BandStart::kDecoder, layout)) return nullptr;

    // Slots for the pieces; copied into the record once the block exists.
    struct Pieces {
        int16_t* block = nullptr;
        int16_t* saved = nullptr;
        float* coef = nullptr;
        AudioFft fft;
    } p;
    BlockPlan plan;
    block_plan_add(plan, p.block, layout.block_bytes);
    block_plan_add(plan, p.saved, layout.overlap_bytes);
    block_plan_add(plan, p.coef, layout.n * sizeof(float));
    audio_fft_plan(plan, p.fft, layout.n);
    const uint32_t pieces = BlockPlanTotal(plan);
    void* head = BlockPlanCommit(plan, sizeof(OrvoAudioDecoder));
    if (!head) return nullptr;
    std::memset(head, 0, ((sizeof(OrvoAudioDecoder) + 31) & ~size_t{31}) + pieces);

    auto* d = new (head) OrvoAudioDecoder{};
    d->n = layout.n;
    d->output_scale = 2.0f / std::sqrt(static_cast<float>(layout.n));
    d->block_bytes = layout.block_bytes;
    d->overlap_bytes = layout.overlap_bytes;
    d->transforms = layout.transforms;
    d->block = p.block;
    d->first_block = 1;
    d->band_count = layout.band_count;
    std::copy(layout.bands, layout.bands + kAudioMaxBands + 1, d->bands);
    d->fft = p.fft;
    d->saved = p.saved;
    d->dct = layout.dct ? 1 : 0;
    d->channels = layout.channels;
    d->coef = p.coef;
    audio_fft_init(d->fft);
    return d;
}

void audio_decoder_close(OrvoAudioDecoder* decoder) { utilfree(decoder); }

bool audio_decode_block(OrvoAudioDecoder& d, std::span<const uint8_t> input, AudioDecodeResult& result) {
    const size_t whole = input.size() & ~size_t{3};
    BitReader br(input.first(whole));
    if (d.dct) br.read(2);  // reserved, written as 0

    const uint32_t n = d.n;
    const uint32_t stride = d.transforms;  // interleave step of a DCT block; 1 for RDFT
    float* c = d.coef;
    for (uint32_t t = 0; t < d.transforms; ++t) {
        read_coefficients(d, br, c);
        if (br.overrun()) {
            result = AudioDecodeResult{nullptr, 0, whole};
            return false;
        }
        if (d.dct) {
            audio_dct_inverse(d.fft, c, c);
        } else {
            audio_rdft_inverse(d.fft, c, c);
        }
        const float scale = d.output_scale;
        int16_t* out = d.block + t;
        for (uint32_t i = 0; i < n; ++i) out[size_t(i) * stride] = audio_sample_from_float(c[i] * scale);
    }

    const uint32_t m = d.overlap_bytes / 2;
    const uint32_t total = d.block_bytes / 2;
    if (!d.first_block) audio_cross_fade(d.block, d.saved, m);
    std::memcpy(d.saved, d.block + (total - m), d.overlap_bytes);
    d.first_block = 0;

    result.samples = d.block;
    result.byte_count = d.block_bytes - d.overlap_bytes;
    result.bytes_used = static_cast<size_t>(br.bytes_used());
    return true;
}

}  // namespace fw
