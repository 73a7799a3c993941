// Stored streams: decoding a checked-in coded stream gives the checked-in
// samples exactly, and the encoder still produces the stored stream from the
// same generated signal. Each fixture pair is <name>.bin (coded blocks back
// to back) and <name>.pcm (every block's full output, 16-bit little endian).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "kvt_audio.h"
#include "tests/audio/audio_test_util.h"
#include "tests/support/test_env.h"

namespace {

// A file that cannot be opened yields an empty vector, which the callers assert against.
std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Everything needed to regenerate a stored stream: the signal, its rate and channel count, the
// variant, and the number of frames.
struct Fixture {
    const char* name;
    fwtest::Signal signal;
    uint32_t rate, channels;
    bool dct;
    uint32_t frames;
};

const Fixture kFixtures[] = {
    {"chirp_11025_mono_dct", fwtest::Signal::kChirp, 11025, 1, true, 2756},
    {"sine_8000_stereo_rdft", fwtest::Signal::kSine, 8000, 2, false, 2000},
    {"square_44100_stereo_dct", fwtest::Signal::kSquare, 44100, 2, true, 4000},
};

TEST(AudioFixtures, DecodeGivesTheStoredSamples) {
    for (const auto& fx : kFixtures) {
        SCOPED_TRACE(fx.name);
        const auto coded = read_file(fwtest::data_path(std::string("audio/") + fx.name + ".bin"));
        const auto want = read_file(fwtest::data_path(std::string("audio/") + fx.name + ".pcm"));
        ASSERT_FALSE(coded.empty());
        ASSERT_FALSE(want.empty());
        // The third argument picks the variant, 1 for DCT and 0 for RDFT.
        OrvoAudioDecoder* d = OrvoAudioDecoderOpen(fx.rate, fx.channels, fx.dct ? 1 : 0);
        ASSERT_TRUE(d);
        std::vector<uint8_t> got;
        const uint8_t* p = coded.data();
        const uint8_t* end = p + coded.size();
        while (p < end) {
            const int16_t* s;
            uint32_t count;
            const void* next;
            // Every block must decode (return 1); count is a byte count, and next points just past
            // the block.
            ASSERT_EQ(OrvoAudioDecodeBlock(d, &s, &count, p, static_cast<uint32_t>(end - p), &next), 1);
            const auto* b = reinterpret_cast<const uint8_t*>(s);
            got.insert(got.end(), b, b + count);
            p = static_cast<const uint8_t*>(next);
        }
        OrvoAudioDecoderClose(d);
        ASSERT_EQ(got.size(), want.size());
        // Compared byte by byte, so a failure names the first differing byte.
        for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], want[i]) << "byte " << i;
    }
}

TEST(AudioFixtures, EncoderReproducesTheStoredStream) {
    for (const auto& fx : kFixtures) {
        SCOPED_TRACE(fx.name);
        const auto want = read_file(fwtest::data_path(std::string("audio/") + fx.name + ".bin"));
        const auto pcm = fwtest::make_signal(fx.signal, fx.rate, fx.channels, fx.frames);
        // Level 4 with the fixture's variant must give the stored coded bytes exactly.
        const auto stream = fwtest::encode_samples(fx.rate, fx.channels, fx.dct, 4, pcm);
        EXPECT_EQ(stream.bytes, want);
    }
}

}  // namespace
