// Helpers shared by the audio codec tests: owned transform tables and
// generated test signals.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "common/audio/audio_fft.h"
#include "common/runtime/runtime.h"

namespace fwtest {

struct BlockDeleter {
    void operator()(void* p) const { utilfree(p); }
};

// Transform tables of length n in their own grouped block.
struct OwnedFft {
    fw::AudioFft fft;
    std::unique_ptr<void, BlockDeleter> block;
    explicit OwnedFft(uint32_t n) {
        fw::BlockPlan plan;
        fw::audio_fft_plan(plan, fft, n);
        block.reset(fw::BlockPlanCommit(plan, 16));
        if (block) fw::audio_fft_init(fft);
    }
};

}  // namespace fwtest

#include <cstring>

#include "common/audio/encoder.h"
#include "kvt_audio.h"

namespace fwtest {

struct EncodedStream {
    std::vector<uint8_t> bytes;           // coded blocks back to back
    std::vector<uint32_t> block_sizes;    // coded bytes per block
    std::vector<uint32_t> decoded_sizes;  // decoded bytes per block
};

// Encodes interleaved samples through the area/encode sequence, flushing the
// held-back overlap at the end.
// `adjust`, when given, may change the encoder's record right after open.
inline EncodedStream encode_samples(uint32_t rate, uint32_t channels, bool dct, uint32_t level,
                                    const std::vector<int16_t>& pcm,
                                    void (*adjust)(fw::OrvoAudioEncoder*) = nullptr) {
    EncodedStream out;
    fw::OrvoAudioEncoder* enc = fw::OrvoAudioEncoderOpen(rate, channels, dct ? 1 : 0);
    if (!enc) return out;
    if (adjust) adjust(enc);
    const auto* src = reinterpret_cast<const uint8_t*>(pcm.data());
    const size_t total = pcm.size() * 2;
    size_t pos = 0;
    for (;;) {
        void* area;
        uint32_t room;
        fw::OrvoAudioEncoderInputArea(enc, &area, &room);
        const auto take = static_cast<uint32_t>(std::min<size_t>(room, total - pos));
        std::memcpy(area, src + pos, take);
        pos += take;
        const void* coded;
        uint32_t coded_bytes, decoded;
        fw::OrvoAudioEncodeBlock(enc, level, take, &coded, &coded_bytes, &decoded);
        if (decoded == 0) break;
        const auto* c = static_cast<const uint8_t*>(coded);
        out.bytes.insert(out.bytes.end(), c, c + coded_bytes);
        out.block_sizes.push_back(coded_bytes);
        out.decoded_sizes.push_back(decoded);
    }
    fw::OrvoAudioEncoderClose(enc);
    return out;
}

// Decodes a stream through the exported decoder, keeping decoded_sizes[i]
// bytes of block i. Returns an empty vector when a block fails to decode or
// does not end where the encoder said it does.
inline std::vector<int16_t> decode_stream(uint32_t rate, uint32_t channels, bool dct,
                                          const EncodedStream& s) {
    std::vector<int16_t> pcm;
    OrvoAudioDecoder* dec = OrvoAudioDecoderOpen(rate, channels, dct ? 1 : 0);
    if (!dec) return pcm;
    const uint8_t* p = s.bytes.data();
    const uint8_t* end = p + s.bytes.size();
    for (size_t i = 0; i < s.block_sizes.size(); ++i) {
        const int16_t* samples;
        uint32_t count;
        const void* next;
        if (!OrvoAudioDecodeBlock(dec, &samples, &count, p, static_cast<uint32_t>(end - p), &next) ||
            static_cast<const uint8_t*>(next) != p + s.block_sizes[i] || count < s.decoded_sizes[i]) {
            pcm.clear();
            break;
        }
        pcm.insert(pcm.end(), samples, samples + s.decoded_sizes[i] / 2);
        p = static_cast<const uint8_t*>(next);
    }
    OrvoAudioDecoderClose(dec);
    return pcm;
}

inline double snr_db(const std::vector<int16_t>& ref, const std::vector<int16_t>& got) {
    double sig = 0, err = 0;
    for (size_t i = 0; i < ref.size() && i < got.size(); ++i) {
        sig += double(ref[i]) * ref[i];
        const double d = double(ref[i]) - got[i];
        err += d * d;
    }
    if (err == 0) return 200.0;
    return 10.0 * std::log10(sig / err);
}

enum class Signal { kSine, kChirp, kNoise, kSilence, kSquare, kBursts };

// `frames` sample frames of a test signal, interleaved for `channels`; the
// right channel is a different tone or noise so that channel mix-ups show.
inline std::vector<int16_t> make_signal(Signal kind, uint32_t rate, uint32_t channels, uint32_t frames,
                                        uint32_t seed = 1) {
    std::vector<int16_t> pcm(size_t{frames} * channels);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> noise(-8000, 8000);
    const double pi = std::numbers::pi;
    for (uint32_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        for (uint32_t ch = 0; ch < channels; ++ch) {
            double v = 0;
            const double f = ch ? 660.0 : 440.0;
            switch (kind) {
                case Signal::kSine:
                    v = 12000 * std::sin(2 * pi * f * t);
                    break;
                case Signal::kChirp: {
                    const double f1 = rate * 0.4;  // sweep up to 80% of the half rate over a second
                    v = 10000 * std::sin(2 * pi * (100 * t + (f1 - 100) * t * t / 2));
                    break;
                }
                case Signal::kNoise:
                    v = noise(rng);
                    break;
                case Signal::kSilence:
                    v = 0;
                    break;
                case Signal::kSquare:
                    v = std::sin(2 * pi * f / 4 * t) >= 0 ? 32767 : -32768;
                    break;
                case Signal::kBursts: {
                    const double env = std::fmod(t, 0.25) < 0.08 ? 1.0 : 0.0;
                    v = env * (9000 * std::sin(2 * pi * f * t) + noise(rng) / 4);
                    break;
                }
            }
            pcm[size_t{i} * channels + ch] =
                static_cast<int16_t>(std::lround(std::clamp(v, -32768.0, 32767.0)));
        }
    }
    return pcm;
}

}  // namespace fwtest
