// The decoder against a plain model of the format: the bitstream read field by
// field, the inverse transforms as direct sums in double precision, then the
// output rounding and the cross-fade. On encoder streams of varied signals and
// levels the two agree to within one step of rounding.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/audio/audio_layout.h"
#include "common/audio/audio_tables.h"
#include "common/plane/bitreader.h"
#include "tests/audio/audio_test_util.h"

namespace {

// saved holds the last overlap values of the previous block for the cross-fade. first skips the
// fade for the very first block.
struct ModelDecoder {
    fw::AudioLayout l;
    std::vector<int> saved;
    bool first = true;

    // Decodes one block; returns its output values (before dropping nothing)
    // and advances `pos` past it.
    std::vector<int> block(const std::vector<uint8_t>& data, size_t& pos) {
        fw::BitReader br(std::span<const uint8_t>(data).subspan(pos));
        // DCT blocks start with two bits that the model reads past.
        if (l.dct) br.read(2);
        const uint32_t n = l.n, t_count = l.transforms;
        std::vector<int> out(size_t{n} * t_count);
        for (uint32_t t = 0; t < t_count; ++t) {
            std::vector<double> c(n, 0.0);
            for (int i = 0; i < 2; ++i) {
                // The first two coefficients are 29-bit codes: 5 bits of exponent, 23 bits of
                // mantissa, and a sign in bit 28. The value is m·2^(e−23), so e = 23, m = 5 gives
                // 5.0; exponents of 24 and up give zero.
                const uint32_t code = br.read(29);
                const uint32_t e = code & 31, m = (code >> 5) & 0x7FFFFF;
                const double v = e < 24 ? std::ldexp(double(m), int(e) - 23) : 0.0;
                c[i] = (code >> 28) ? -v : v;
            }
            std::vector<double> q(l.band_count);
            // Each band has an 8-bit index into the band scale table.
            for (auto& s : q) s = fw::kAudioBandScale[br.read(8)];
            double scale = 0;
            uint32_t k = 0, j = 2;
            // Coefficients from index 2 upward come in runs of 8, or 8 times a table length when a
            // flag bit is set. Each run has a 4-bit width, and width 0 makes the whole run zero.
            // Band k starts at coefficient 2·bands[k], and bands skipped by a zero run still
            // update the scale.
            while (j < n) {
                uint32_t run = 8;
                if (br.read(1)) run = 8 * fw::kAudioRunLength[br.read(4)];
                const uint32_t end = std::min(j + run, n);
                const uint32_t w = br.read(4);
                if (w == 0) {
                    j = end;
                    while (k < l.band_count && end > 2 * l.bands[k]) scale = q[k++];
                    continue;
                }
                for (; j < end; ++j) {
                    if (k < l.band_count && j == 2 * l.bands[k]) scale = q[k++];
                    const uint32_t v = br.read(int(w));
                    // A nonzero magnitude is followed by its sign bit. The scale is rounded
                    // through float first, which keeps single precision.
                    if (v) c[j] = (br.read(1) ? -1.0 : 1.0) * double(v) * double(float(scale));
                }
            }
            for (uint32_t x = 0; x < n; ++x) {
                double s = 0;
                if (l.dct) {
                    for (uint32_t i = 0; i < n; ++i) s += c[i] * std::cos(M_PI * i * (x + 0.5) / n);
                } else {
                    // RDFT: c[0] and c[1] are the DC and alternating terms, halved. Later pairs
                    // are cosine and sine weights, with the angle reduced modulo n.
                    s = (c[0] + c[1] * ((x & 1) ? -1.0 : 1.0)) / 2;
                    for (uint32_t i = 1; i < n / 2; ++i) {
                        const double a = 2 * M_PI * double(size_t{x} * i % n) / n;
                        s += c[2 * i] * std::cos(a) + c[2 * i + 1] * std::sin(a);
                    }
                }
                const double v =
                    std::clamp(std::nearbyint(s * 2.0 / std::sqrt(double(n))), -32768.0, 32767.0);
                // DCT output interleaves the transforms sample by sample; RDFT writes at position
                // x.
                out[l.dct ? size_t{x} * t_count + t : x] = int(v);
            }
        }
        // Blocks end on a 32-bit word boundary.
        pos += (br.bit_position() + 31) / 32 * 4;
        const size_t m = l.overlap_bytes / 2;
        if (!first) {
            for (size_t i = 0; i < m; ++i)
                out[i] = int(std::floor(double(saved[i] * int(m - i) + out[i] * int(i)) / double(m)));
        }
        first = false;
        // The last m values are held back for the next block's fade instead of being output.
        saved.assign(out.end() - m, out.end());
        out.resize(out.size() - m);
        return out;
    }
};

TEST(AudioReferenceDecode, DecoderMatchesTheModel) {
    const struct {
        uint32_t rate, channels;
        bool dct;
        fwtest::Signal signal;
        uint32_t level;
    } cases[] = {
        {8000, 1, true, fwtest::Signal::kChirp, 0},   {8000, 1, false, fwtest::Signal::kBursts, 4},
        {8000, 2, true, fwtest::Signal::kSquare, 4},  {11025, 1, true, fwtest::Signal::kNoise, 30},
        {11025, 1, false, fwtest::Signal::kSine, 99}, {16000, 2, false, fwtest::Signal::kChirp, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.rate << " Hz " << c.channels << " ch " << (c.dct ? "DCT" : "RDFT"));
        const auto pcm = fwtest::make_signal(c.signal, c.rate, c.channels, 2500);
        const auto stream = fwtest::encode_samples(c.rate, c.channels, c.dct, c.level, pcm);
        ModelDecoder model;
        ASSERT_TRUE(fw::audio_layout(c.rate, c.channels, c.dct, fw::BandStart::kDecoder, model.l));
        OrvoAudioDecoder* d = OrvoAudioDecoderOpen(c.rate, c.channels, c.dct);
        ASSERT_TRUE(d);
        size_t pos = 0;
        const uint8_t* p = stream.bytes.data();
        const uint8_t* end = p + stream.bytes.size();
        int worst = 0;
        for (size_t b = 0; b < stream.block_sizes.size(); ++b) {
            const auto want = model.block(stream.bytes, pos);
            const int16_t* s;
            uint32_t count;
            const void* next;
            ASSERT_EQ(OrvoAudioDecodeBlock(d, &s, &count, p, static_cast<uint32_t>(end - p), &next), 1);
            p = static_cast<const uint8_t*>(next);
            // The decoder must consume exactly the bytes the model read for the block.
            ASSERT_EQ(size_t(p - stream.bytes.data()), pos) << "block " << b;
            // count is in bytes, two per 16-bit value.
            ASSERT_EQ(count / 2, want.size());
            for (size_t i = 0; i < want.size(); ++i) worst = std::max(worst, std::abs(s[i] - want[i]));
        }
        OrvoAudioDecoderClose(d);
        EXPECT_LE(worst, 1);
    }
}

}  // namespace
