// Transform audio encoder: open, input area, block driver and close. The
// perceptual model is in encoder_psy.cpp, quantisation and bit writing in
// encoder_code.cpp.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "common/audio/encoder_internal.h"
#include "common/runtime/runtime.h"

namespace fw {
namespace {

// Hearing threshold in dB at f kHz; infinite at 0 Hz.
double hearing_threshold(double f) {
    // Returns dB. At f = 1 it gives 3.64 - 6.5 * e^(-3.174) + 0.001, about 3.37 dB. At f = 0 the
    // pow term is infinite, so a coefficient carried at 0 Hz gets an infinite threshold.
    return 3.64 * std::pow(f, -0.8) - 6.5 * std::exp(-0.6 * (f - 3.3) * (f - 3.3)) + 0.001 * f * f * f * f;
}

}  // namespace

// Coefficient c maps linearly onto 0 .. half_rate, computed in 64 bits. Stereo RDFT at 44100 Hz
// has n = 4096 and half_rate 44100: c = 1000 gives 10766 Hz, and c = 3000 takes the frequency of
// 1096, 11800 Hz.
uint32_t audio_carried_frequency(uint32_t c, uint32_t n, uint32_t half_rate, uint32_t channels, bool dct) {
    const auto at = [&](uint32_t k) { return static_cast<uint32_t>(uint64_t{k} * half_rate / n); };
    if (dct || channels < 2 || 2 * c <= n) return at(c);
    // Interleaving L and R puts the channel sum in the lower half of the
    // spectrum and the difference, mirrored, in the upper half: coefficient c
    // there carries the difference at the frequency of coefficient n - c.
    return at(n - c);
}

namespace {

// Must run after bands and band_count are set. band_ath[b] is the lowest ath over coefficients 2 *
// bands[b] .. 2 * bands[b + 1], or 1000 when the encoder's band starts coincide. norm[b] is 1 over
// the spread that all bands put on band b, so edge bands, which have fewer neighbours, get a
// larger norm.
void init_thresholds(OrvoAudioEncoder& e, const AudioLayout& l) {
    for (uint32_t c = 0; c < e.n; ++c) {
        const uint32_t hz = audio_carried_frequency(c, e.n, l.half_rate, l.channels, e.dct != 0);
        e.ath[c] = static_cast<float>(hearing_threshold(static_cast<double>(hz) * 0.001));
    }
    for (uint32_t b = 0; b < e.band_count; ++b) {
        float lowest = 1000.0f;
        for (uint32_t c = 2 * e.bands[b]; c < 2 * e.bands[b + 1]; ++c) lowest = std::min(lowest, e.ath[c]);
        e.band_ath[b] = lowest;
    }
    const int nb = static_cast<int>(e.band_count);
    for (int b = 0; b < nb; ++b) {
        float sum = 0.0f;
        for (int c = 0; c < nb; ++c) sum += audio_spread(b - c);
        e.norm[b] = 1.0f / sum;
    }
}

// One transform's samples as floats: every C-th value from channel t (DCT) or
// all interleaved values (RDFT). Past the valid samples the last sample frame
// repeats, so the padding continues each channel without a step.
void load_samples(OrvoAudioEncoder& e, uint32_t t, uint32_t valid_bytes) {
    // DCT stereo with valid = 1000 bytes gives p = 250 samples of channel t, and x[250..n) repeat
    // x[249]. For RDFT stereo the step of 2 repeats the last L, R pair. With p = 0 there is no
    // sample to repeat, so the transform is silence.
    const auto* in = reinterpret_cast<const int16_t*>(e.input);
    const uint32_t n = e.n;
    const uint32_t p = std::min(n, valid_bytes / 2 / e.transforms);
    float* x = e.samples;
    if (e.dct) {
        const uint32_t c = e.channels;
        for (uint32_t i = 0; i < p; ++i) x[i] = in[i * c + t];
    } else {
        for (uint32_t i = 0; i < p; ++i) x[i] = in[i];
    }
    if (p == 0) {
        std::fill(x, x + n, 0.0f);
        return;
    }
    const uint32_t step = e.dct ? 1 : e.channels;
    for (uint32_t i = p; i < n; ++i) x[i] = i >= step ? x[i - step] : x[p - 1];
}

// ath_power depends on the level only through m, so it is recomputed only when the level changes.
// cached_level starts at -1, so the first block fills it. Each entry converts ath + m from dB to
// power.
void refresh_level(OrvoAudioEncoder& e, uint32_t level, float m) {
    if (e.cached_level == static_cast<int32_t>(level)) return;
    for (uint32_t c = 0; c < e.n; ++c)
        e.ath_power[c] = static_cast<float>(std::pow(10.0, (static_cast<double>(e.ath[c]) + m) / 10.0));
    e.cached_level = static_cast<int32_t>(level);
}

}  // namespace

// 9 dB per level up to 36 at level 4, then 60 dB spread over the 95 levels above. Level 5 gives
// about 36.63 and level 99 gives 96.
float audio_level_offset(uint32_t level) {
    const float l = static_cast<float>(level);
    if (level <= 4) return 9.0f * l;
    return (l - 4.0f) * 60.0f * 0.010526316f + 36.0f;
}

// One utilfree releases everything, because the record and all its pieces were committed as one
// block.
void AudioEncoderDeleter::operator()(OrvoAudioEncoder* encoder) const noexcept { utilfree(encoder); }

AudioEncoderPtr audio_encoder_open(uint32_t rate, uint32_t channels, bool dct) {
    AudioLayout l;
    if (!audio_layout(rate, channels, dct, BandStart::kEncoder, l)) return nullptr;
    const uint32_t n = l.n;
    const uint32_t half = n / 2;
    // One and a half blocks, rounded up to whole 32-bit words; an 8192-byte block gives 12288.
    const uint32_t out_capacity = (l.block_bytes + l.block_bytes / 2 + 3) & ~3u;

    // p only collects the piece pointers while the plan is built. The record is copy-constructed
    // from it and its other fields are set afterwards.
    OrvoAudioEncoder p{};  // slots for the pieces
    BlockPlan plan;
    block_plan_add(plan, p.input, l.block_bytes);
    block_plan_add(plan, p.output, out_capacity);
    block_plan_add(plan, p.ath, n * sizeof(float));
    for (auto& h : p.history) {
        block_plan_add(plan, h.magnitude, half * sizeof(float));
        block_plan_add(plan, h.magnitude_before, half * sizeof(float));
        block_plan_add(plan, h.phase, half * sizeof(float));
        block_plan_add(plan, h.phase_before, half * sizeof(float));
    }
    block_plan_add(plan, p.samples, n * sizeof(float));
    block_plan_add(plan, p.analysis, n * sizeof(float));
    block_plan_add(plan, p.power, half * sizeof(float));
    block_plan_add(plan, p.phase, half * sizeof(float));
    block_plan_add(plan, p.coded, n * sizeof(float));
    block_plan_add(plan, p.quant, n * sizeof(int32_t));
    block_plan_add(plan, p.ath_power, n * sizeof(float));
    audio_fft_plan(plan, p.fft, n);
    const uint32_t pieces = BlockPlanTotal(plan);
    void* head = BlockPlanCommit(plan, sizeof(OrvoAudioEncoder));
    if (!head) return nullptr;
    // Zeroes the record, rounded up to 32 bytes, and every piece, so the carried overlap and the
    // padding start silent.
    std::memset(head, 0, ((sizeof(OrvoAudioEncoder) + 31) & ~size_t{31}) + pieces);

    auto* e = new (head) OrvoAudioEncoder(p);
    e->n = n;
    e->block_bytes = l.block_bytes;
    e->overlap_bytes = l.overlap_bytes;
    e->transforms = l.transforms;
    e->dct = l.dct ? 1 : 0;
    e->channels = l.channels;
    e->coef_scale = 1.0f / std::sqrt(static_cast<float>(n));
    e->threshold_base = l.dct ? 12.0f : 12.0f * static_cast<float>(l.channels);
    e->output_capacity = out_capacity;
    e->first_block = 1;
    e->band_count = l.band_count;
    std::copy(l.bands, l.bands + kAudioMaxBands + 1, e->bands);
    e->cached_level = -1;
    audio_fft_init(e->fft);
    init_thresholds(*e, l);
    return AudioEncoderPtr(e);
}

std::span<uint8_t> audio_encoder_input_area(OrvoAudioEncoder& e) {
    const uint32_t skip = e.first_block ? 0 : e.overlap_bytes;
    return {e.input + skip, e.block_bytes - skip};
}

// With 8192-byte blocks and a 512-byte overlap, a first call supplying 8192 reports 7680. A second
// supplying 0 has 512 pending and reports 512, and a third reports 0. valid adds the carried
// overlap to the fresh bytes.
AudioEncodedBlock audio_encode_block(OrvoAudioEncoder& e, uint32_t level, uint32_t supplied) {
    level = std::min(level, 99u);
    const uint32_t skip = e.first_block ? 0 : e.overlap_bytes;
    const uint32_t fresh = std::min(supplied, e.block_bytes - skip);
    const uint32_t valid = fresh + skip;
    e.bytes_supplied += fresh;
    const uint64_t pending = e.bytes_supplied - e.bytes_accounted;
    const auto decoded = static_cast<uint32_t>(std::min<uint64_t>(e.block_bytes - e.overlap_bytes, pending));
    e.bytes_accounted += decoded;

    const float m = audio_level_offset(level);
    refresh_level(e, level, m);
    AudioBitWriter bw(e.output, e.output_capacity);
    // These are the two reserved bits the decoder skips for the DCT variant.
    if (e.dct) bw.put(0, 2);
    uint8_t index[kAudioMaxBands];
    for (uint32_t t = 0; t < e.transforms; ++t) {
        load_samples(e, t, valid);
        // t selects the channel's entry for DCT. RDFT has a single transform covering all channels
        // and uses entry 0.
        audio_choose_scales(e, e.dct ? t : 0, m, index);
        audio_code_transform(e, index, bw);
    }
    // Pads to a whole 32-bit word, since the decoder reads whole words.
    bw.align();

    // The last overlap of this block starts the next one.
    std::memmove(e.input, e.input + (e.block_bytes - e.overlap_bytes), e.overlap_bytes);
    e.first_block = 0;
    return {std::span<const uint8_t>(e.output, bw.bytes_written()), decoded};
}

OrvoAudioEncoder* OrvoAudioEncoderOpen(uint32_t rate, uint32_t channels, uint32_t dct) {
    // release hands ownership to the caller, who frees the encoder with OrvoAudioEncoderClose.
    return audio_encoder_open(rate, channels, (dct & 1u) != 0).release();
}

void OrvoAudioEncoderInputArea(OrvoAudioEncoder* e, void** area, uint32_t* bytes) {
    const std::span<uint8_t> a = e ? audio_encoder_input_area(*e) : std::span<uint8_t>();
    if (area) *area = a.data();
    if (bytes) *bytes = static_cast<uint32_t>(a.size());
}

void OrvoAudioEncodeBlock(OrvoAudioEncoder* e, uint32_t level, uint32_t supplied, const void** coded,
                          uint32_t* coded_bytes, uint32_t* decoded_bytes) {
    // A null handle reports an empty block with 0 decoded bytes.
    const AudioEncodedBlock b = e ? audio_encode_block(*e, level, supplied) : AudioEncodedBlock{};
    if (coded) *coded = b.coded.data();
    if (coded_bytes) *coded_bytes = static_cast<uint32_t>(b.coded.size());
    if (decoded_bytes) *decoded_bytes = b.decoded_bytes;
}

void OrvoAudioEncoderClose(OrvoAudioEncoder* encoder) { AudioEncoderDeleter{}(encoder); }

uint32_t OrvoAudioEncoderBlockBytes(const OrvoAudioEncoder* e) { return e ? e->block_bytes : 0; }
uint32_t OrvoAudioEncoderOverlapBytes(const OrvoAudioEncoder* e) { return e ? e->overlap_bytes : 0; }

}  // namespace fw
