// Shared pieces of the audio bitstream and the decoder's own rules: block and
// band layouts, 29-bit floats, output rounding, the cross-fade, and decoding
// of hand-built blocks (zero runs, band starts, runs cut at n, truncation).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "common/audio/audio_bitwriter.h"
#include "common/audio/audio_float29.h"
#include "common/audio/audio_layout.h"
#include "common/audio/audio_round.h"
#include "common/audio/audio_tables.h"
#include "common/audio/decoder.h"
#include "kvt_audio.h"

namespace {

using fw::AudioLayout;
using fw::BandStart;

struct LayoutRow {
    uint32_t rate, channels;
    bool dct;
    uint32_t frame_length, n, nb, block_bytes, overlap_bytes;
    std::vector<uint32_t> head;  // leading band starts
    std::vector<uint32_t> tail;  // trailing band starts, ending with bands[nb]
};

TEST(AudioLayout, WorkedRows) {
    const std::vector<uint32_t> full44 = {1,  4,   9,   13,  18,  23,  29,  35,  42,  50,  58,  68,  79,
                                          92, 107, 125, 146, 171, 204, 246, 297, 357, 441, 557, 719, 1024};
    const std::vector<LayoutRow> rows = {
        {44100, 2, true, 2048, 2048, 25, 8192, 512, full44, {}},
        {22050, 1, true, 1024, 1024, 23, 2048, 128, {1, 4, 9}, {357, 441, 512}},
        {22050, 2, false, 1024, 2048, 25, 4096, 256, full44, {}},
        {11025, 1, true, 512, 512, 20, 1024, 64, {1, 4, 9}, {204, 246, 256}},
        {16000,
         1,
         false,
         512,
         512,
         22,
         1024,
         64,
         {1, 3, 6, 9, 12, 16, 20, 24, 29, 34, 40, 47, 55, 64, 74, 86, 100, 118, 140, 169, 204, 246, 256},
         {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(::testing::Message()
                     << r.rate << " Hz, " << r.channels << " ch, " << (r.dct ? "DCT" : "RDFT"));
        AudioLayout l;
        ASSERT_TRUE(fw::audio_layout(r.rate, r.channels, r.dct, BandStart::kDecoder, l));
        EXPECT_EQ(l.frame_length, r.frame_length);
        EXPECT_EQ(l.n, r.n);
        EXPECT_EQ(l.band_count, r.nb);
        EXPECT_EQ(l.block_bytes, r.block_bytes);
        EXPECT_EQ(l.overlap_bytes, r.overlap_bytes);
        EXPECT_EQ(l.transforms, r.dct ? r.channels : 1u);
        if (r.tail.empty()) {
            ASSERT_EQ(r.head.size(), r.nb + 1);
            for (uint32_t i = 0; i <= r.nb; ++i) EXPECT_EQ(l.bands[i], r.head[i]) << "band " << i;
        } else {
            for (size_t i = 0; i < r.head.size(); ++i) EXPECT_EQ(l.bands[i], r.head[i]) << "band " << i;
            for (size_t i = 0; i < r.tail.size(); ++i) {
                const size_t at = r.nb + 1 - r.tail.size() + i;
                EXPECT_EQ(l.bands[at], r.tail[i]) << "band " << at;
            }
        }
        // The encoder's layout differs only in band 0, which starts at bin 0.
        AudioLayout e;
        ASSERT_TRUE(fw::audio_layout(r.rate, r.channels, r.dct, BandStart::kEncoder, e));
        EXPECT_EQ(e.bands[0], 0u);
        for (uint32_t i = 1; i <= r.nb; ++i) EXPECT_EQ(e.bands[i], l.bands[i]);
    }
}

TEST(AudioLayout, FrameLengthThresholdsAndLimits) {
    const std::pair<uint32_t, uint32_t> cases[] = {{8000, 512},   {22049, 512},  {22050, 1024}, {32000, 1024},
                                                   {44099, 1024}, {44100, 2048}, {65535, 2048}};
    for (auto [rate, len] : cases) EXPECT_EQ(fw::audio_frame_length(rate), len) << rate;
    AudioLayout l;
    EXPECT_FALSE(fw::audio_layout(44100, 0, true, BandStart::kDecoder, l));
    EXPECT_FALSE(fw::audio_layout(44100, 3, true, BandStart::kDecoder, l));
    EXPECT_FALSE(fw::audio_layout(65536, 1, true, BandStart::kDecoder, l));
    // A rate of 0 has no bands at all; the layout still exists.
    ASSERT_TRUE(fw::audio_layout(0, 1, true, BandStart::kDecoder, l));
    EXPECT_EQ(l.band_count, 0u);
    EXPECT_EQ(l.bands[0], 256u);
}

TEST(AudioTables, ConstantEntries) {
    EXPECT_EQ(fw::kAudioCritFreq[0], 0u);
    EXPECT_EQ(fw::kAudioCritFreq[24], 15500u);
    EXPECT_EQ(fw::kAudioRunLength[0], 2);
    EXPECT_EQ(fw::kAudioRunLength[15], 64);
    EXPECT_EQ(fw::kAudioBandScale[0], 1.0f);
    EXPECT_FLOAT_EQ(fw::kAudioBandScale[1], 1.1651987f);
    EXPECT_FLOAT_EQ(fw::kAudioBandScale[2], 1.3576881f);
    for (int i = 0; i < 256; ++i)
        EXPECT_FLOAT_EQ(fw::kAudioBandScale[i], static_cast<float>(std::pow(10.0, 0.0664 * i))) << i;
    for (int e = 0; e < 32; ++e)
        EXPECT_EQ(fw::kAudioFloatExpScale[e], e < 24 ? std::ldexp(1.0f, e - 23) : 0.0f) << e;
    EXPECT_EQ(fw::audio_spread(0), 1.0f);
    EXPECT_EQ(fw::audio_spread(-3), 3.8e-06f);
    EXPECT_EQ(fw::audio_spread(7), 4e-07f);
    EXPECT_EQ(fw::audio_spread(-4), 0.0f);
    EXPECT_EQ(fw::audio_spread(8), 0.0f);
}

uint32_t float29(uint32_t e, uint32_t m, uint32_t sign) { return e | m << 5 | sign << 28; }

TEST(AudioFloat29, Decode) {
    const struct {
        uint32_t code;
        float value;
    } cases[] = {
        {float29(0, 5, 0), 5.0f * std::ldexp(1.0f, -23)},
        {float29(23, 5, 0), 5.0f},
        {float29(23, 5, 1), -5.0f},
        {float29(24, 5, 0), 0.0f},
        {float29(31, 0x7FFFFF, 1), 0.0f},
        {float29(23, 0x7FFFFF, 0), 8388607.0f},
        {float29(10, 1 << 22, 0), 1024.0f * 0.5f},
    };
    for (const auto& c : cases) EXPECT_EQ(fw::audio_float29_decode(c.code), c.value) << std::hex << c.code;
}

TEST(AudioFloat29, Encode) {
    const struct {
        float x;
        uint32_t code;
    } cases[] = {
        {0.0f, float29(0, 0, 0)},
        {5.0f, float29(3, 5u << 20, 0)},  // 3 significant bits, mantissa 5 * 2^20
        {-1.0f, float29(1, 1u << 22, 1)},
        {0.25f, float29(0, 1u << 21, 0)},  // rounds to 0: exponent 0
        {0.5f, float29(0, 1u << 22, 0)},   // ties to even: 0
        {1.5f, float29(2, 3u << 20, 0)},   // ties to even: 2
        {8388607.0f, float29(23, 8388607, 0)},
        {1e9f, float29(23, 8388607, 0)},  // too large: the largest value
        {-1e9f, float29(23, 8388607, 1)},
    };
    for (const auto& c : cases) EXPECT_EQ(fw::audio_float29_encode(c.x), c.code) << c.x;
}

TEST(AudioFloat29, RoundTripIsWithinHalfAStepOfTheMantissa) {
    for (float x : {0.001f, 0.49f, 0.51f, 1.0f, 3.49f, 3.5f, 1234.567f, -98765.4f, 741000.3f, 4194303.7f}) {
        const float back = fw::audio_float29_decode(fw::audio_float29_encode(x));
        EXPECT_NEAR(back, x, std::fabs(x) * 1.2e-7f + 6e-8f) << x;
    }
}

TEST(AudioRounding, OutputSamples) {
    const struct {
        float v;
        int16_t want;
    } cases[] = {
        {0.5f, 0},     {1.5f, 2},           {2.5f, 2},           {-0.5f, 0},        {-1.5f, -2},
        {-2.5f, -2},   {0.49999997f, 0},    {32766.5f, 32766},   {32767.4f, 32767}, {32767.5f, 32767},
        {1e9f, 32767}, {-32768.4f, -32768}, {-32768.5f, -32768}, {-1e9f, -32768},   {std::nanf(""), -32768},
    };
    for (const auto& c : cases) EXPECT_EQ(fw::audio_sample_from_float(c.v), c.want) << c.v;
    EXPECT_EQ(fw::round_half_away(2.5f), 3.0f);
    EXPECT_EQ(fw::round_half_away(-2.5f), -3.0f);
    EXPECT_EQ(fw::round_half_away(-0.4f), 0.0f);
}

TEST(AudioCrossFade, FloorsTowardMinusInfinity) {
    constexpr uint32_t m = 4;
    const int16_t saved[m] = {100, -7, -32768, 32767};
    int16_t out[m] = {5, 3, 32767, -32768};
    fw::audio_cross_fade(out, saved, m);
    // i = 0: saved; i = 1: (-7*3 + 3*1) / 4 = -18/4 = -4.5 -> -5;
    // i = 2: (-32768*2 + 32767*2) / 4 = -0.5 -> -1; i = 3: (32767 - 3*32768) / 4 = -16384.25 -> -16385.
    EXPECT_EQ(out[0], 100);
    EXPECT_EQ(out[1], -5);
    EXPECT_EQ(out[2], -1);
    EXPECT_EQ(out[3], -16385);
}

// ---- Hand-built blocks -----------------------------------------------------------

struct BlockBuilder {
    std::vector<uint8_t> buf = std::vector<uint8_t>(1 << 16);
    fw::AudioBitWriter bw{buf.data(), static_cast<uint32_t>(buf.size())};
    void put(uint32_t v, int n) { bw.put(v, n); }
    void run(int code, uint32_t width) {  // code -1: 8 coefficients
        if (code < 0) {
            put(0, 1);
        } else {
            put(1, 1);
            put(static_cast<uint32_t>(code), 4);
        }
        put(width, 4);
    }
    std::vector<uint8_t> finish() {
        bw.align();
        return {buf.begin(), buf.begin() + bw.bytes_written()};
    }
};

struct DecoderPtr {
    OrvoAudioDecoder* d;
    DecoderPtr(uint32_t rate, uint32_t ch, uint32_t dct) : d(OrvoAudioDecoderOpen(rate, ch, dct)) {}
    ~DecoderPtr() { OrvoAudioDecoderClose(d); }
};

// 11025 Hz mono: n = 512, 20 bands, 960 output bytes per block.
constexpr uint32_t kRate = 11025;
constexpr uint32_t kN = 512;
constexpr uint32_t kBands = 20;

// A DCT block whose every run has width 0 holds only coefficient 0: a constant.
TEST(AudioDecodeBlock, ZeroRunsLeaveOnlyTheFirstCoefficient) {
    for (bool dct : {true, false}) {
        BlockBuilder b;
        if (dct) b.put(0, 2);
        b.put(fw::audio_float29_encode(1000.0f), 29);
        b.put(fw::audio_float29_encode(0.0f), 29);
        for (uint32_t i = 0; i < kBands; ++i) b.put(200, 8);  // huge scales: unused
        b.run(15, 0);                                         // 512 coefficients, cut at n
        const auto block = b.finish();
        DecoderPtr dec(kRate, 1, dct);
        ASSERT_TRUE(dec.d);
        const int16_t* s;
        uint32_t count;
        const void* next;
        ASSERT_EQ(OrvoAudioDecodeBlock(dec.d, &s, &count, block.data(), block.size(), &next), 1);
        EXPECT_EQ(count, 960u);
        EXPECT_EQ(next, block.data() + block.size());
        // DCT: x = c0 * 2/sqrt(n); RDFT: x = c0/2 * 2/sqrt(n).
        const int16_t want =
            static_cast<int16_t>(std::lrint((dct ? 1000.0 : 500.0) * 2.0 / std::sqrt(512.0)));
        for (uint32_t i = 0; i < count / 2; ++i) ASSERT_EQ(s[i], want) << i;
    }
}

// Decodes one block of coefficient runs built by `body` (DCT variant) and
// returns the samples it yields.
template <typename Body>
std::vector<int16_t> decode_one(const std::vector<uint8_t>& scales, Body body, size_t* used = nullptr) {
    BlockBuilder b;
    b.put(0, 2);
    b.put(0, 29);
    b.put(0, 29);
    for (uint8_t q : scales) b.put(q, 8);
    body(b);
    const auto block = b.finish();
    DecoderPtr dec(kRate, 1, 1);
    const int16_t* s = nullptr;
    uint32_t count = 0;
    const void* next = nullptr;
    if (!OrvoAudioDecodeBlock(dec.d, &s, &count, block.data(), block.size(), &next)) return {};
    if (used) *used = static_cast<const uint8_t*>(next) - block.data();
    return {s, s + count / 2};
}

// The cosine sum of one coefficient at index j with value v, scaled for output.
int16_t basis(uint32_t j, double v, uint32_t k) {
    return static_cast<int16_t>(
        std::lrint(v * std::cos(M_PI * j * (k + 0.5) / kN) * 2.0 / std::sqrt(double(kN))));
}

// Bands of 11025 Hz start at bins 1, 4, 9, ... = coefficients 2, 8, 18, ...
// A zero run over coefficients 2..17 passes the starts of bands 0 and 1; the
// next run (coefficients 18..25) must use band 2's scale.
TEST(AudioDecodeBlock, ZeroRunPassesBandStarts) {
    std::vector<uint8_t> scales(kBands, 0);
    scales[1] = 30;
    scales[2] = 10;  // band 2 scale: 10^(0.664) = 4.6132
    const auto out = decode_one(scales, [](BlockBuilder& b) {
        b.run(0, 0);   // coefficients 2..17
        b.run(-1, 2);  // 18..25: coefficient 18 = +1, others 0
        b.put(1, 2);
        b.put(0, 1);
        for (int i = 0; i < 7; ++i) b.put(0, 2);
        b.run(15, 0);  // rest
    });
    ASSERT_EQ(out.size(), 480u);
    const double v = fw::kAudioBandScale[10];
    for (uint32_t k = 0; k < out.size(); k += 37) EXPECT_NEAR(out[k], basis(18, v, k), 1) << k;
}

// A run that reaches past n is cut at n and the block ends there; what
// follows belongs to the next block.
TEST(AudioDecodeBlock, LastRunIsCutAtN) {
    std::vector<uint8_t> scales(kBands, 0);
    size_t used = 0;
    const auto out = decode_one(
        scales,
        [](BlockBuilder& b) {
            b.run(13, 0);  // 128 coefficients: 2..129
            b.run(14, 0);  // 256: 130..385
            b.run(13, 0);  // 128: 386..511 (cut, 2 short)
            b.put(0xFFFFFFFF, 32);
        },
        &used);
    ASSERT_EQ(out.size(), 480u);
    for (int16_t v : out) ASSERT_EQ(v, 0);
    // 2 + 58 + 160 + 3 * 9 = 247 bits: 8 words; the 32 one-bits start the next block.
    EXPECT_EQ(used, 32u);
}

// Signed magnitudes: a 1 sign bit negates; a 0 magnitude has no sign bit.
TEST(AudioDecodeBlock, MagnitudesAndSigns) {
    std::vector<uint8_t> scales(kBands, 0);
    const auto out = decode_one(scales, [](BlockBuilder& b) {
        b.run(-1, 3);  // coefficients 2..9
        b.put(0, 3);   // c2 = 0 (no sign bit)
        b.put(5, 3);   // c3 = -5
        b.put(1, 1);
        for (int i = 4; i < 10; ++i) b.put(0, 3);
        b.run(15, 0);
    });
    ASSERT_EQ(out.size(), 480u);
    for (uint32_t k = 0; k < out.size(); k += 29) EXPECT_NEAR(out[k], basis(3, -5.0, k), 1) << k;
}

TEST(AudioDecodeBlock, SecondBlockFadesFromTheFirstBlocksTail) {
    auto make = [](float c0) {
        BlockBuilder b;
        b.put(0, 2);
        b.put(fw::audio_float29_encode(c0), 29);
        b.put(0, 29);
        for (uint32_t i = 0; i < kBands; ++i) b.put(0, 8);
        b.run(15, 0);
        return b.finish();
    };
    // Constant blocks: 4525.4834 * 2 / sqrt(512) = 400 and -400.
    const auto first = make(4525.4834f), second = make(-4525.4834f);
    std::vector<uint8_t> stream = first;
    stream.insert(stream.end(), second.begin(), second.end());
    DecoderPtr dec(kRate, 1, 1);
    const int16_t* s;
    uint32_t count;
    const void* next;
    ASSERT_EQ(OrvoAudioDecodeBlock(dec.d, &s, &count, stream.data(), stream.size(), &next), 1);
    EXPECT_EQ(s[0], 400);  // no fade on the first block
    const auto* p = static_cast<const uint8_t*>(next);
    ASSERT_EQ(p, stream.data() + first.size());
    ASSERT_EQ(OrvoAudioDecodeBlock(dec.d, &s, &count, p, stream.data() + stream.size() - p, &next), 1);
    constexpr int m = 32;  // overlap values
    for (int i = 0; i < m; ++i) {
        const int want = static_cast<int>(std::floor((400.0 * (m - i) - 400.0 * i) / m));
        ASSERT_EQ(s[i], want) << i;
    }
    EXPECT_EQ(s[m], -400);
}

// A block cut short fails without disturbing the decoder: the whole block
// then decodes as if the failed call had not happened.
TEST(AudioDecodeBlock, TruncatedBlockFailsAndKeepsState) {
    BlockBuilder b;
    b.put(0, 2);
    b.put(fw::audio_float29_encode(4525.4834f), 29);
    b.put(0, 29);
    for (uint32_t i = 0; i < kBands; ++i) b.put(0, 8);
    b.run(15, 0);
    const auto block = b.finish();
    DecoderPtr dec(kRate, 1, 1);
    const int16_t* s = reinterpret_cast<const int16_t*>(1);
    uint32_t count = 7;
    const void* next = nullptr;
    for (size_t cut : {size_t{0}, size_t{3}, size_t{4}, block.size() - 4, block.size() - 1}) {
        EXPECT_EQ(OrvoAudioDecodeBlock(dec.d, &s, &count, block.data(), cut, &next), 0) << cut;
        EXPECT_EQ(s, nullptr);
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(next, block.data() + (cut & ~size_t{3}));
    }
    ASSERT_EQ(OrvoAudioDecodeBlock(dec.d, &s, &count, block.data(), block.size(), &next), 1);
    EXPECT_EQ(s[0], 400);  // still the first block: no fade from a failed call
    // Null arguments are refused without touching anything.
    EXPECT_EQ(OrvoAudioDecodeBlock(nullptr, nullptr, nullptr, block.data(), block.size(), nullptr), 0);
    EXPECT_EQ(OrvoAudioDecodeBlock(dec.d, nullptr, nullptr, nullptr, 100, nullptr), 0);
}

TEST(AudioDecoderOpen, RefusesImpossibleTracks) {
    EXPECT_EQ(OrvoAudioDecoderOpen(44100, 3, 1), nullptr);
    EXPECT_EQ(OrvoAudioDecoderOpen(44100, 0, 0), nullptr);
    EXPECT_EQ(OrvoAudioDecoderOpen(70000, 1, 0), nullptr);
    // Only bit 0 of the flag word counts.
    DecoderPtr dct(44100, 2, 0xFFFFFFFFu), rdft(44100, 2, 0xFFFFFFFEu);
    ASSERT_TRUE(dct.d && rdft.d);
    EXPECT_EQ(dct.d->dct, 1u);
    EXPECT_EQ(rdft.d->dct, 0u);
    EXPECT_EQ(rdft.d->n, 4096u);
    OrvoAudioDecoderClose(nullptr);
}

}  // namespace
