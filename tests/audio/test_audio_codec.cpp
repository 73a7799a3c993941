// Encoder -> decoder round trips of generated signals for both variants,
// mono and stereo, 8000 to 48000 Hz, and the encoder's own rules (block
// accounting, padding of the last block, widths and runs, levels).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <span>
#include <vector>

#include "common/audio/audio_bitwriter.h"
#include "common/audio/audio_layout.h"
#include "common/audio/encoder.h"
#include "common/audio/encoder_internal.h"
#include "common/plane/bitreader.h"
#include "tests/audio/audio_test_util.h"

namespace {

using fwtest::Signal;

const char* signal_name(Signal s) {
    static const char* const kNames[] = {"sine", "chirp", "noise", "silence", "square", "bursts"};
    return kNames[static_cast<int>(s)];
}

std::vector<int16_t> channel(const std::vector<int16_t>& pcm, uint32_t channels, uint32_t ch) {
    std::vector<int16_t> out;
    for (size_t i = ch; i < pcm.size(); i += channels) out.push_back(pcm[i]);
    return out;
}

struct RoundTrip {
    uint32_t rate, channels;
    bool dct;
    Signal signal;
    double min_snr;  // per channel, at level 4
};

class AudioRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// Every decoded byte count adds up to the input, the decoder ends every block
// where the encoder did, and each channel keeps its own signal to within the
// case's signal-to-noise ratio.
TEST_P(AudioRoundTrip, DecodesWhatWasEncoded) {
    const auto c = GetParam();
    const uint32_t frames = c.rate / 2 + 123;  // half a second and a partial block
    const auto pcm = fwtest::make_signal(c.signal, c.rate, c.channels, frames);
    const auto stream = fwtest::encode_samples(c.rate, c.channels, c.dct, 4, pcm);
    uint64_t decoded = 0;
    for (uint32_t d : stream.decoded_sizes) decoded += d;
    ASSERT_EQ(decoded, pcm.size() * 2);
    const auto out = fwtest::decode_stream(c.rate, c.channels, c.dct, stream);
    ASSERT_EQ(out.size(), pcm.size());
    for (uint32_t ch = 0; ch < c.channels; ++ch) {
        const auto ref = channel(pcm, c.channels, ch), got = channel(out, c.channels, ch);
        const double snr = fwtest::snr_db(ref, got);
        std::printf("  %5u Hz %u ch %-4s %-7s channel %u: SNR %6.1f dB, %5.1f:1\n", c.rate, c.channels,
                    c.dct ? "DCT" : "RDFT", signal_name(c.signal), ch, snr,
                    double(pcm.size() * 2) / double(stream.bytes.size()));
        EXPECT_GE(snr, c.min_snr) << "channel " << ch;
    }
}

// Bounds a couple of dB under the measured ratios. The perceptual model lets
// roughly 10 to 25 dB of noise through at level 4 and drops what lies under
// the hearing threshold, which for wide-band noise at 32 kHz and above means
// everything over about 14 kHz.
std::vector<RoundTrip> round_trips() {
    std::vector<RoundTrip> v;
    for (uint32_t rate : {8000u, 11025u, 22050u, 32000u, 44100u, 48000u}) {
        for (uint32_t ch : {1u, 2u}) {
            for (bool dct : {true, false}) {
                for (Signal s :
                     {Signal::kSine, Signal::kChirp, Signal::kNoise, Signal::kBursts, Signal::kSquare}) {
                    double bound = 0;
                    switch (s) {
                        case Signal::kSine:
                            bound = 10.0;
                            break;
                        case Signal::kChirp:
                            bound = 8.0;
                            break;
                        case Signal::kNoise:
                            bound = rate >= 44100 ? 2.5 : rate >= 32000 ? 5.0 : 9.0;
                            break;
                        case Signal::kBursts:
                            bound = 6.0;
                            break;
                        case Signal::kSquare:
                            bound = 10.0;
                            break;
                        default:
                            break;
                    }
                    v.push_back({rate, ch, dct, s, bound});
                }
            }
        }
    }
    return v;
}

std::string round_trip_name(const ::testing::TestParamInfo<RoundTrip>& info) {
    const auto& c = info.param;
    return std::to_string(c.rate) + (c.channels == 2 ? "_stereo_" : "_mono_") + (c.dct ? "dct_" : "rdft_") +
           signal_name(c.signal);
}

INSTANTIATE_TEST_SUITE_P(Signals, AudioRoundTrip, ::testing::ValuesIn(round_trips()), round_trip_name);

// What the two channels of a stereo RDFT track have in common sits in the low
// half of the interleaved spectrum and is coded like a mono track, at every
// rate: a track with the same signal in both channels, and the channel sum of
// a track with different ones, keep the quality of the round trips above
// (measured 10.8 to 25.6 dB). The channel difference, mirrored into the top
// half, is checked in test_audio_stereo_rdft.cpp.
TEST(AudioCodec, StereoRdftKeepsWhatTheChannelsShare) {
    const struct {
        uint32_t rate;
        Signal signal;
        double same_snr, sum_snr;  // bounds a couple of dB under the measured ratios
    } cases[] = {
        {32000, Signal::kSine, 19.0, 20.0},   {32000, Signal::kBursts, 13.0, 15.5},
        {32000, Signal::kSquare, 12.0, 12.0}, {44100, Signal::kSine, 14.0, 22.0},
        {44100, Signal::kBursts, 8.5, 16.0},  {44100, Signal::kSquare, 18.5, 18.0},
        {48000, Signal::kSine, 17.5, 23.5},   {48000, Signal::kBursts, 13.5, 15.5},
        {48000, Signal::kSquare, 13.5, 15.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rate << " Hz " << signal_name(c.signal));
        const uint32_t frames = c.rate / 2 + 123;
        const auto pcm = fwtest::make_signal(c.signal, c.rate, 2, frames);
        auto same = pcm;
        for (size_t i = 0; i < same.size(); i += 2) same[i + 1] = same[i];
        const auto same_out =
            fwtest::decode_stream(c.rate, 2, false, fwtest::encode_samples(c.rate, 2, false, 4, same));
        ASSERT_EQ(same_out.size(), same.size());
        for (uint32_t ch = 0; ch < 2; ++ch)
            EXPECT_GE(fwtest::snr_db(channel(same, 2, ch), channel(same_out, 2, ch)), c.same_snr)
                << "channel " << ch;

        const auto out =
            fwtest::decode_stream(c.rate, 2, false, fwtest::encode_samples(c.rate, 2, false, 4, pcm));
        ASSERT_EQ(out.size(), pcm.size());
        std::vector<int16_t> sum_in, sum_out;
        for (size_t i = 0; i < pcm.size(); i += 2) {
            sum_in.push_back(static_cast<int16_t>((pcm[i] + pcm[i + 1]) / 2));
            sum_out.push_back(static_cast<int16_t>((out[i] + out[i + 1]) / 2));
        }
        EXPECT_GE(fwtest::snr_db(sum_in, sum_out), c.sum_snr) << "channel sum";
    }
}

// The encoder's hearing threshold per coefficient: the frequency of
// coefficient c is c * H / n Hz (integer arithmetic), except in the upper
// half of a stereo RDFT transform, which carries the channel difference
// mirrored: there it is (n - c) * H / n Hz. The threshold base is 12, times
// the channel count for RDFT.
TEST(AudioModel, HearingThresholdFrequenciesAndBase) {
    const struct {
        uint32_t rate, channels;
        bool dct;
        float base;
        bool mirrored;  // the upper half carries the channel difference
    } cases[] = {
        {44100, 1, true, 12.0f, false}, {44100, 2, true, 12.0f, false}, {44100, 1, false, 12.0f, false},
        {44100, 2, false, 24.0f, true}, {48000, 2, false, 24.0f, true}, {22050, 2, false, 24.0f, true},
        {8000, 2, false, 24.0f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.rate << " Hz " << c.channels << " ch " << (c.dct ? "DCT" : "RDFT"));
        fw::OrvoAudioEncoder* e = fw::OrvoAudioEncoderOpen(c.rate, c.channels, c.dct);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->threshold_base, c.base);
        fw::AudioLayout l;
        ASSERT_TRUE(fw::audio_layout(c.rate, c.channels, c.dct, fw::BandStart::kEncoder, l));
        EXPECT_TRUE(std::isinf(e->ath[0]));
        for (uint32_t coef : {1u, 2u, 37u, e->n / 4, e->n / 2, e->n / 2 + 1, e->n - 37, e->n - 1}) {
            const uint32_t carried = c.mirrored && coef > e->n / 2 ? e->n - coef : coef;
            const double f = double(carried * l.half_rate / e->n) * 0.001;
            const double want = 3.64 * std::pow(f, -0.8) - 6.5 * std::exp(-0.6 * (f - 3.3) * (f - 3.3)) +
                                0.001 * f * f * f * f;
            EXPECT_NEAR(e->ath[coef], want, 1e-4 * std::max(1.0, std::fabs(want))) << "coefficient " << coef;
        }
        fw::OrvoAudioEncoderClose(e);
    }
}

// With every band at scale index 0 (step 1) and nothing dropped under the
// hearing threshold, the codec is only as lossy as its rounding: this checks
// the transforms, their scales, the bitstream and the cross-fade together.
void finest_scales(fw::OrvoAudioEncoder* e) {
    e->threshold_base = 1e30f;  // no noise allowed anywhere: every search ends at index 0
    for (uint32_t b = 0; b < e->band_count; ++b) e->band_ath[b] = -1e30f;
    for (uint32_t c = 0; c < e->n; ++c) e->ath_power[c] = 0.0f;
    e->cached_level = 4;
}

TEST(AudioCodec, FinestScalesAreNearlyLossless) {
    const struct {
        uint32_t rate, channels;
        bool dct;
    } cases[] = {{8000, 1, true},   {8000, 2, false}, {22050, 2, true},
                 {22050, 1, false}, {44100, 2, true}, {48000, 2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.rate << " Hz " << c.channels << " ch " << (c.dct ? "DCT" : "RDFT"));
        // Quiet enough that no coefficient reaches the 15-bit limit at step 1.
        auto pcm = fwtest::make_signal(Signal::kNoise, c.rate, c.channels, c.rate / 4);
        for (auto& v : pcm) v = static_cast<int16_t>(v / 4);
        const auto stream = fwtest::encode_samples(c.rate, c.channels, c.dct, 4, pcm, finest_scales);
        const auto out = fwtest::decode_stream(c.rate, c.channels, c.dct, stream);
        ASSERT_EQ(out.size(), pcm.size());
        EXPECT_GE(fwtest::snr_db(pcm, out), 60.0);
        int worst = 0;
        for (size_t i = 0; i < pcm.size(); ++i) worst = std::max(worst, std::abs(pcm[i] - out[i]));
        EXPECT_LE(worst, 4);
    }
}

TEST(AudioCodec, SilenceStaysSilenceInTheShortestBlocks) {
    const struct {
        uint32_t rate, channels;
        bool dct;
        uint32_t block_size;
    } cases[] = {
        // 2 reserved bits (DCT) + per transform 58 + 8 * nb + 9 bits per 64-group run.
        {8000, 1, true, 28},    // 2 + 58 + 8 * 18 + 9 = 213 bits
        {11025, 2, true, 60},   // 2 + 2 * (58 + 8 * 20 + 9) = 456 bits
        {22050, 2, false, 40},  // 58 + 8 * 25 + 4 * 9 = 294 bits
        {44100, 2, false, 44},  // 58 + 8 * 25 + 8 * 9 = 330 bits
        {48000, 1, true, 40},   // 2 + 58 + 8 * 25 + 4 * 9 = 296 bits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rate << " Hz " << c.channels << " ch");
        const auto pcm = fwtest::make_signal(Signal::kSilence, c.rate, c.channels, c.rate / 3);
        for (uint32_t level : {0u, 4u, 99u}) {
            const auto stream = fwtest::encode_samples(c.rate, c.channels, c.dct, level, pcm);
            for (uint32_t size : stream.block_sizes) ASSERT_EQ(size, c.block_size);
            const auto out = fwtest::decode_stream(c.rate, c.channels, c.dct, stream);
            ASSERT_EQ(out.size(), pcm.size());
            for (int16_t v : out) ASSERT_EQ(v, 0);
        }
    }
}

// A full-scale square wave is coded as well as the same wave at a quarter of
// the size (no loss from clamping), and its decoded samples never jump
// between the rails where the input holds steady (no wrap-around).
TEST(AudioCodec, FullScaleSquareIsCodedLikeAQuieterOne) {
    for (bool dct : {true, false}) {
        for (uint32_t ch : {1u, 2u}) {
            SCOPED_TRACE(::testing::Message() << (dct ? "DCT" : "RDFT") << " " << ch << " ch");
            const uint32_t rate = 44100;
            const auto pcm = fwtest::make_signal(Signal::kSquare, rate, ch, rate / 2);
            const auto out =
                fwtest::decode_stream(rate, ch, dct, fwtest::encode_samples(rate, ch, dct, 4, pcm));
            ASSERT_EQ(out.size(), pcm.size());
            std::vector<int16_t> quiet(pcm);
            for (auto& v : quiet) v = static_cast<int16_t>(v / 4);
            const auto quiet_out =
                fwtest::decode_stream(rate, ch, dct, fwtest::encode_samples(rate, ch, dct, 4, quiet));
            ASSERT_EQ(quiet_out.size(), quiet.size());
            EXPECT_GE(fwtest::snr_db(pcm, out), fwtest::snr_db(quiet, quiet_out) - 3.0);
            const size_t guard = 8 * ch;  // the decoded edges are a few samples wide
            for (size_t i = guard; i + guard < pcm.size(); ++i) {
                if (pcm[i - guard] != pcm[i + guard]) continue;
                ASSERT_LT(std::abs(out[i] - out[i - ch]), 24000) << "at " << i;
            }
        }
    }
}

// The last block is padded by repeating the last sample frame: a signal that
// ends on a steady level decodes to that level up to its last sample.
TEST(AudioCodec, LastPartialBlockRepeatsTheLastSample) {
    for (bool dct : {true, false}) {
        for (uint32_t ch : {1u, 2u}) {
            const uint32_t rate = 22050, frames = 3000;  // ends 2/3 into a block
            std::vector<int16_t> pcm(frames * ch);
            for (uint32_t i = 0; i < frames; ++i)
                for (uint32_t c = 0; c < ch; ++c) pcm[i * ch + c] = static_cast<int16_t>(c ? -12000 : 9000);
            const auto stream = fwtest::encode_samples(rate, ch, dct, 4, pcm);
            const auto out = fwtest::decode_stream(rate, ch, dct, stream);
            ASSERT_EQ(out.size(), pcm.size());
            for (size_t i = out.size() - 64 * ch; i < out.size(); ++i)
                EXPECT_NEAR(out[i], pcm[i], 200) << "dct " << dct << " ch " << ch << " at " << i;
        }
    }
}

// Block accounting: the first area is a whole block, later ones leave room for
// the kept overlap; the overlap held back comes out of one more call.
TEST(AudioCodec, InputAreasAndDecodedCounts) {
    fw::OrvoAudioEncoder* e = fw::OrvoAudioEncoderOpen(44100, 2, 1);
    ASSERT_TRUE(e);
    void* area;
    uint32_t room, coded_bytes, decoded;
    const void* coded;
    fw::OrvoAudioEncoderInputArea(e, &area, &room);
    EXPECT_EQ(room, 8192u);
    std::memset(area, 0, room);
    fw::OrvoAudioEncodeBlock(e, 4, room, &coded, &coded_bytes, &decoded);
    EXPECT_EQ(decoded, 8192u - 512u);
    EXPECT_EQ(coded_bytes % 4, 0u);
    void* second;
    fw::OrvoAudioEncoderInputArea(e, &second, &room);
    EXPECT_EQ(room, 8192u - 512u);
    EXPECT_EQ(static_cast<uint8_t*>(second), static_cast<uint8_t*>(area) + 512);
    // More than the area is taken as the area.
    fw::OrvoAudioEncodeBlock(e, 4, 100000, &coded, &coded_bytes, &decoded);
    EXPECT_EQ(decoded, 8192u - 512u);
    fw::OrvoAudioEncodeBlock(e, 4, 100, &coded, &coded_bytes, &decoded);
    EXPECT_EQ(decoded, 612u);  // the held-back overlap plus the 100 new bytes
    fw::OrvoAudioEncodeBlock(e, 4, 0, &coded, &coded_bytes, &decoded);
    EXPECT_EQ(decoded, 0u);
    fw::OrvoAudioEncoderClose(e);
    EXPECT_EQ(fw::OrvoAudioEncoderOpen(44100, 3, 1), nullptr);
    EXPECT_EQ(fw::OrvoAudioEncoderOpen(65536, 1, 1), nullptr);
}

TEST(AudioCodec, LevelOffsets) {
    const std::pair<uint32_t, float> cases[] = {
        {0, 0.0f}, {1, 9.0f}, {4, 36.0f}, {5, 36.631579f}, {99, 96.0f}};
    for (auto [level, m] : cases) EXPECT_NEAR(fw::audio_level_offset(level), m, 1e-4f) << level;
}

// Amplitude of the component at frequency f in x (least squares on sin and cos).
double tone_amplitude(const std::vector<int16_t>& x, double f, double rate) {
    double s = 0, c = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        const double a = 2 * M_PI * f * double(i) / rate;
        s += x[i] * std::sin(a);
        c += x[i] * std::cos(a);
    }
    return 2.0 * std::hypot(s, c) / double(x.size());
}

// Level 0 keeps a quiet tone beside a loud one; level 99 keeps only the loud
// one, and spends far fewer bytes.
TEST(AudioCodec, HighLevelsDropQuietComponents) {
    const uint32_t rate = 22050, frames = rate / 2;
    std::vector<int16_t> pcm(frames);
    for (uint32_t i = 0; i < frames; ++i)
        pcm[i] = static_cast<int16_t>(std::lrint(20000 * std::sin(2 * M_PI * 1000.0 * i / rate) +
                                                 300 * std::sin(2 * M_PI * 5000.0 * i / rate)));
    size_t bytes[2];
    double loud[2], quiet[2];
    const uint32_t levels[2] = {0, 99};
    for (int k = 0; k < 2; ++k) {
        const auto stream = fwtest::encode_samples(rate, 1, true, levels[k], pcm);
        const auto out = fwtest::decode_stream(rate, 1, true, stream);
        ASSERT_EQ(out.size(), pcm.size());
        bytes[k] = stream.bytes.size();
        loud[k] = tone_amplitude(out, 1000.0, rate);
        quiet[k] = tone_amplitude(out, 5000.0, rate);
    }
    EXPECT_NEAR(loud[0], 20000, 2000);
    EXPECT_NEAR(quiet[0], 300, 60);
    EXPECT_NEAR(loud[1], 20000, 4000);
    EXPECT_LT(quiet[1], 30);
    EXPECT_LT(bytes[1] * 3, bytes[0]);
}

// Reads back what audio_write_runs wrote: (run code or -1, width) per run.
std::vector<std::pair<int, uint32_t>> read_runs(const std::vector<uint8_t>& bytes, uint32_t n,
                                                std::vector<int32_t>& values) {
    fw::BitReader br(bytes);
    std::vector<std::pair<int, uint32_t>> runs;
    values.assign(n, 0);
    uint32_t j = 2;
    while (j < n && !br.overrun()) {
        int code = -1;
        uint32_t len = 8;
        if (br.read_bit()) {
            code = static_cast<int>(br.read(4));
            len = 8u * fw::kAudioRunLength[code];
        }
        const uint32_t w = br.read(4);
        runs.emplace_back(code, w);
        const uint32_t end = std::min(j + len, n);
        for (; j < end; ++j) {
            if (w == 0) continue;
            const auto v = static_cast<int32_t>(br.read(static_cast<int>(w)));
            values[j] = v != 0 && br.read_bit() ? -v : v;
        }
    }
    return runs;
}

std::vector<uint8_t> write_runs(const std::vector<int32_t>& q) {
    std::vector<uint8_t> buf(q.size() * 4 + 64);
    fw::AudioBitWriter bw(buf.data(), static_cast<uint32_t>(buf.size()));
    fw::audio_write_runs(q.data(), static_cast<uint32_t>(q.size()), bw);
    bw.align();
    buf.resize(bw.bytes_written());
    return buf;
}

TEST(AudioRuns, WidthsAndRunLengths) {
    const uint32_t n = 512;  // 64 groups of 8 from coefficient 2, the last one 6 long
    std::vector<int32_t> values;
    {
        // All zero: one run over all 64 groups (code 15), 9 bits.
        const auto bytes = write_runs(std::vector<int32_t>(n, 0));
        EXPECT_EQ(bytes, (std::vector<uint8_t>{0x1F, 0x00, 0x00, 0x00}));
        const auto runs = read_runs(bytes, n, values);
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0], std::make_pair(15, 0u));
    }
    {
        // Group 0 peaks at 128 (width 8), group 1 at -127 (width 7), the rest 0:
        // runs of 1 group, 1 group, then codes through the table to 62 groups
        // (32 + 16 + 14: codes 14, 13 and finally the 14 groups left).
        std::vector<int32_t> q(n, 0);
        q[2] = 128;
        q[5] = -3;
        q[10] = -127;
        q[17] = 1;
        const auto runs = read_runs(write_runs(q), n, values);
        ASSERT_GE(runs.size(), 3u);
        EXPECT_EQ(runs[0], std::make_pair(-1, 8u));
        EXPECT_EQ(runs[1], std::make_pair(-1, 7u));
        EXPECT_EQ(runs[2].second, 0u);
        EXPECT_EQ(values, q);
    }
    {
        // Widths of equal runs extend through the table: 2 groups of width 3
        // then a change is one run with code 0.
        std::vector<int32_t> q(n, 0);
        for (uint32_t c = 2; c < 18; ++c) q[c] = (c % 2) ? 4 : -5;
        q[18] = 1;
        const auto runs = read_runs(write_runs(q), n, values);
        EXPECT_EQ(runs[0], std::make_pair(0, 3u));
        EXPECT_EQ(runs[1], std::make_pair(-1, 1u));
        EXPECT_EQ(values, q);
    }
    {
        // Full 15-bit magnitudes everywhere.
        std::vector<int32_t> q(n);
        for (uint32_t c = 0; c < n; ++c) q[c] = (c & 1) ? 32767 : -32767;
        q[0] = q[1] = 0;
        const auto runs = read_runs(write_runs(q), n, values);
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0], std::make_pair(15, 15u));
        EXPECT_EQ(values, q);
    }
}

// Full-scale noise at level 0 is the largest block the encoder makes; it
// must fit the output buffer with room to spare.
TEST(AudioCodec, LargestBlocksFitTheOutputBuffer) {
    for (bool dct : {true, false}) {
        for (uint32_t rate : {8000u, 44100u}) {
            std::vector<int16_t> pcm(size_t{rate / 4} * 2);
            std::mt19937 rng(5);
            for (auto& v : pcm) v = static_cast<int16_t>(rng());
            const auto stream = fwtest::encode_samples(rate, 2, dct, 0, pcm);
            const uint32_t block = fw::audio_frame_length(rate) * 4;
            for (uint32_t size : stream.block_sizes) ASSERT_LT(size, block * 3 / 2);
            ASSERT_EQ(fwtest::decode_stream(rate, 2, dct, stream).size(), pcm.size());
        }
    }
}

// A steady tone is predictable from block to block and masks less than noise:
// once the model has seen two blocks of it, the tone's band gets a finer scale
// than on the first block, where nothing could be predicted yet.
TEST(AudioModel, SteadyToneGetsAFinerScaleOnceItIsPredictable) {
    for (bool dct : {true, false}) {
        SCOPED_TRACE(dct ? "DCT" : "RDFT");
        const uint32_t rate = 22050;
        fw::OrvoAudioEncoder* e = fw::OrvoAudioEncoderOpen(rate, 1, dct);
        ASSERT_TRUE(e);
        const uint32_t n = e->n, hop = n - n / 16;
        const double f = 1000.0;
        uint32_t band = 0;
        while (e->bands[band + 1] * uint64_t{rate} <= uint64_t(f * n)) ++band;  // band of 1 kHz
        const float m = fw::audio_level_offset(4);
        int first = -1, later = -1;
        for (uint32_t blk = 0; blk < 5; ++blk) {
            for (uint32_t i = 0; i < n; ++i)
                e->samples[i] =
                    static_cast<float>(std::lrint(12000 * std::sin(2 * M_PI * f * (blk * hop + i) / rate)));
            uint8_t index[fw::kAudioMaxBands];
            fw::audio_choose_scales(*e, 0, m, index);
            if (blk == 0) first = index[band];
            later = index[band];
        }
        EXPECT_LE(later + 4, first) << "band " << band;
        fw::OrvoAudioEncoderClose(e);
    }
}

}  // namespace

namespace {

// The stream the C++ core writes for `pcm`, ending with the held-back overlap.
fwtest::EncodedStream encode_with_core(uint32_t rate, uint32_t channels, bool dct, uint32_t level,
                                       const std::vector<int16_t>& pcm) {
    fwtest::EncodedStream out;
    fw::AudioEncoderPtr enc = fw::audio_encoder_open(rate, channels, dct);
    if (!enc) return out;
    const auto* src = reinterpret_cast<const uint8_t*>(pcm.data());
    const size_t total = pcm.size() * 2;
    size_t pos = 0;
    for (;;) {
        const std::span<uint8_t> area = fw::audio_encoder_input_area(*enc);
        const auto take = static_cast<uint32_t>(std::min<size_t>(area.size(), total - pos));
        std::memcpy(area.data(), src + pos, take);
        pos += take;
        const fw::AudioEncodedBlock b = fw::audio_encode_block(*enc, level, take);
        if (b.decoded_bytes == 0) break;
        out.bytes.insert(out.bytes.end(), b.coded.begin(), b.coded.end());
        out.block_sizes.push_back(static_cast<uint32_t>(b.coded.size()));
        out.decoded_sizes.push_back(b.decoded_bytes);
    }
    return out;
}

}  // namespace

// The C-style calls are wrappers over the core: the same input gives the same
// blocks, byte for byte, with the same decoded counts.
TEST(AudioEncoderCore, WrapperWritesTheCoreStream) {
    const struct {
        uint32_t rate, channels;
        bool dct;
        uint32_t level;
        Signal signal;
    } cases[] = {
        {44100, 2, true, 4, Signal::kChirp},   {44100, 2, false, 4, Signal::kNoise},
        {22050, 1, true, 30, Signal::kSine},   {8000, 1, false, 99, Signal::kBursts},
        {48000, 2, false, 0, Signal::kSquare},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.rate << " Hz " << c.channels << " ch " << (c.dct ? "DCT" : "RDFT") << " level "
                     << c.level << " " << signal_name(c.signal));
        const std::vector<int16_t> pcm = fwtest::make_signal(c.signal, c.rate, c.channels, c.rate / 3);
        const fwtest::EncodedStream wrapped = fwtest::encode_samples(c.rate, c.channels, c.dct, c.level, pcm);
        const fwtest::EncodedStream core = encode_with_core(c.rate, c.channels, c.dct, c.level, pcm);
        ASSERT_FALSE(core.bytes.empty());
        EXPECT_EQ(core.bytes, wrapped.bytes);
        EXPECT_EQ(core.block_sizes, wrapped.block_sizes);
        EXPECT_EQ(core.decoded_sizes, wrapped.decoded_sizes);
    }
}

// A null handle: the wrappers report an empty area and an empty block; a
// layout the codec has no transform for opens nothing.
TEST(AudioEncoderCore, WrappersTakeANullHandle) {
    void* area = &area;
    uint32_t room = 7;
    fw::OrvoAudioEncoderInputArea(nullptr, &area, &room);
    EXPECT_EQ(area, nullptr);
    EXPECT_EQ(room, 0u);
    const void* coded = &coded;
    uint32_t coded_bytes = 7, decoded = 7;
    fw::OrvoAudioEncodeBlock(nullptr, 4, 100, &coded, &coded_bytes, &decoded);
    EXPECT_EQ(coded, nullptr);
    EXPECT_EQ(coded_bytes, 0u);
    EXPECT_EQ(decoded, 0u);
    EXPECT_FALSE(fw::audio_encoder_open(70000, 1, true));
    EXPECT_FALSE(fw::audio_encoder_open(44100, 3, false));
}
