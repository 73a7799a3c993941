// Stereo tracks of the RDFT variant keep what differs between the channels:
// the difference sits mirrored in the upper half of the interleaved spectrum
// and must be judged by the hearing threshold of the frequency it has there.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "tests/audio/audio_test_util.h"
#include "tests/audio/speech_signal.h"

namespace {

// Level in dB of (left - right) / 2 over the sample frames [from, to).
double difference_db(const std::vector<int16_t>& pcm, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i) {
        const double d = (double(pcm[2 * i]) - pcm[2 * i + 1]) / 2;
        sum += d * d;
    }
    return 10 * std::log10(sum / double(to - from) + 1e-12);
}

std::vector<int16_t> channel(const std::vector<int16_t>& pcm, uint32_t ch) {
    std::vector<int16_t> out;
    for (size_t i = ch; i < pcm.size(); i += 2) out.push_back(pcm[i]);
    return out;
}

// A 1 kHz sine with the right channel the negative of the left has nothing
// in common between the channels: all of it is channel difference.
TEST(StereoRdft, OppositeChannelsKeepTheirLevel) {
    for (uint32_t rate : {22050u, 32000u, 44100u, 48000u}) {
        SCOPED_TRACE(::testing::Message() << rate << " Hz");
        const uint32_t frames = rate;  // one second
        std::vector<int16_t> pcm(size_t{frames} * 2);
        for (uint32_t i = 0; i < frames; ++i) {
            const auto v =
                static_cast<int16_t>(std::lround(8000 * std::sin(2 * std::numbers::pi * 1000 * i / rate)));
            pcm[2 * size_t{i}] = v;
            pcm[2 * size_t{i} + 1] = static_cast<int16_t>(-v);
        }
        const auto out =
            fwtest::decode_stream(rate, 2, false, fwtest::encode_samples(rate, 2, false, 4, pcm));
        ASSERT_EQ(out.size(), pcm.size());
        const double source = difference_db(pcm, frames / 8, frames);
        const double decoded = difference_db(out, frames / 8, frames);
        std::printf("  %5u Hz: L-R source %.2f dB, decoded %.2f dB (%+.2f dB)\n", rate, source, decoded,
                    decoded - source);
        EXPECT_NEAR(decoded, source, 3.0);
        EXPECT_GE(fwtest::snr_db(channel(pcm, 0), channel(out, 0)), 10.0);
        EXPECT_GE(fwtest::snr_db(channel(pcm, 1), channel(out, 1)), 10.0);
    }
}

// Speech picked up by two microphones: the RDFT variant does about as well as
// coding each channel with its own DCT.
TEST(StereoRdft, SpeechAsGoodAsTheDctVariant) {
    const uint32_t rate = 44100, frames = 2 * rate;
    const std::vector<int16_t> pcm = fwtest::make_speech_stereo(rate, frames);
    double snr[2][2];  // [variant: 0 DCT, 1 RDFT][channel]
    for (int variant = 0; variant < 2; ++variant) {
        const bool dct = variant == 0;
        const auto stream = fwtest::encode_samples(rate, 2, dct, 4, pcm);
        const auto out = fwtest::decode_stream(rate, 2, dct, stream);
        ASSERT_EQ(out.size(), pcm.size());
        for (uint32_t ch = 0; ch < 2; ++ch)
            snr[variant][ch] = fwtest::snr_db(channel(pcm, ch), channel(out, ch));
        std::printf("  speech %s: SNR left %.2f dB, right %.2f dB, %.1f:1\n", dct ? "DCT " : "RDFT",
                    snr[variant][0], snr[variant][1], double(pcm.size() * 2) / double(stream.bytes.size()));
    }
    for (uint32_t ch = 0; ch < 2; ++ch) EXPECT_GE(snr[1][ch], snr[0][ch] - 2.0) << "channel " << ch;
}

}  // namespace
