// Audio compressor: the coding each level and source format gets, chunk
// layouts, lossless and lossy delta coding read back by the Zembra sound
// decoder, transform chunks of whole blocks, leading silence, wanted length,
// looping and repeating.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "common/audio/decoder.h"
#include "kvtutil/audio/audio_compressor.h"
#include "kvtutil/zembra/sound_decode.h"
#include "tests/support/test_env.h"
#include "tests/util/kvt_file_helpers.h"

namespace fwtest {
namespace {

using fw::CompressorSettings;
using fw::CSFileRecord;

// Serves an in-memory PCM buffer to the compressor as a fw::SoundFeed: get() copies from a cursor
// and advances it, and reset() moves the cursor back to the start, so the same source can be read
// again.
class MemoryFeed : public fw::SoundFeed {
public:
    MemoryFeed(std::vector<uint8_t> pcm, uint32_t rate, uint32_t bits, uint32_t channels)
        : pcm_(std::move(pcm)), rate_(rate), bits_(bits), channels_(channels) {}
    uint32_t rate() const override { return rate_; }
    uint32_t bits() const override { return bits_; }
    uint32_t channels() const override { return channels_; }
    uint64_t bytes_left() const override { return pcm_.size() - pos_; }
    uint32_t get(uint8_t* dest, uint32_t count) override {
        // The request is rounded down to whole frames before it is clamped to what is left. With
        // 4-byte frames, a request for 10 copies at most 8, and a request smaller than one frame
        // copies nothing.
        const auto n = static_cast<uint32_t>(
            std::min<size_t>(count / frame_bytes() * frame_bytes(), pcm_.size() - pos_));
        std::memcpy(dest, pcm_.data() + pos_, n);
        pos_ += n;
        return n;
    }
    void reset() override { pos_ = 0; }

private:
    std::vector<uint8_t> pcm_;
    uint32_t rate_, bits_, channels_;
    size_t pos_ = 0;
};

// Builds bytes of test PCM: a main sine at speed radians per byte index plus a small ripple. The
// peak of 0.9 keeps 16-bit values within ±28800 and 8-bit values within 14..242. 16-bit samples
// are signed little endian and 8-bit samples are unsigned around 128. bytes should be a multiple
// of bits / 8.
std::vector<uint8_t> wave(size_t bytes, uint32_t bits, double speed) {
    std::vector<uint8_t> out(bytes);
    for (size_t i = 0; i < bytes; i += bits / 8) {
        const double s =
            std::sin(static_cast<double>(i) * speed) * 0.8 + std::sin(static_cast<double>(i) * 0.37) * 0.1;
        if (bits == 16) {
            const auto v = static_cast<uint16_t>(static_cast<int16_t>(s * 32000));
            out[i] = static_cast<uint8_t>(v);
            out[i + 1] = static_cast<uint8_t>(v >> 8);
        } else {
            out[i] = static_cast<uint8_t>(128 + s * 127);
        }
    }
    return out;
}

// size is the little-endian value held in the chunk's first four bytes; bytes includes those four
// bytes.
struct Chunk {
    uint32_t size;
    std::vector<uint8_t> bytes;  // the whole chunk
};

// The coding the compressor chose at open, plus the chunks it wrote.
struct Compressed {
    std::vector<Chunk> chunks;
    uint32_t quality, mask, limit;
    bool transform;
};

// Opens a compressor over pcm, puts the given byte counts and splits the
// output into its chunks.
Compressed compress(const ScratchDir& dir, std::vector<uint8_t> pcm, uint32_t rate, uint32_t bits,
                    uint32_t channels, const CompressorSettings& s, const std::vector<uint32_t>& puts) {
    Compressed run;
    const std::string path = dir.file("chunks.bin");
    std::vector<uint32_t> sizes;
    {
        // The inner scope closes the compressor and lets f go out of scope before the file is read
        // back below.
        FilePtr f(KVTFileCreate(4096, path.c_str()));
        CSFileRecord* c =
            fw::compressor_open(std::make_unique<MemoryFeed>(std::move(pcm), rate, bits, channels), s);
        EXPECT_NE(c, nullptr);
        if (!c) return run;
        fw::compressor_set_output(*c, f.get());
        // Read right after open and before any put, so the test sees the coding chosen from the
        // settings and the source format alone.
        run.quality = c->quality;
        run.mask = c->delta_mask;
        run.limit = c->error_limit;
        run.transform = c->transform != nullptr;
        uint64_t total = 0;
        for (uint32_t p : puts) {
            fw::compressor_put(*c, p);
            // After each put, chunk_size is the size of the chunk that put wrote. A value of 0
            // means nothing was written, and the splitting loop below skips it.
            sizes.push_back(c->chunk_size);
            total += c->chunk_size;
        }
        EXPECT_EQ(c->total_chunk_bytes, total);
        fw::compressor_close(c);
    }
    const auto bytes = slurp(path);
    size_t at = 0;
    for (uint32_t size : sizes) {
        if (size == 0) continue;
        // Every chunk is a multiple of 4 bytes and starts with its own size.
        EXPECT_EQ(size % 4, 0u);
        EXPECT_EQ(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24,
                  static_cast<int>(size));
        run.chunks.push_back({size, {bytes.begin() + at, bytes.begin() + at + size}});
        at += size;
    }
    // The chunks lie back to back and fill the whole file.
    EXPECT_EQ(at, bytes.size());
    return run;
}

uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
    // The top byte is widened to uint32_t before its shift, so a set high bit does not go through
    // signed int.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// Chunk layout: 4 bytes of size, 4 bytes of decoded length, then delta data. The output is trimmed
// to the count the decoder reports.
std::vector<uint8_t> decode_delta(const Chunk& c) {
    const uint32_t u = u32(c.bytes, 4);
    std::vector<uint8_t> out(u);
    const uint32_t got = fw::zembra::decode_delta_sound(std::span(c.bytes).subspan(8), u, out.data());
    out.resize(got);
    return out;
}

TEST(AudioCompressor, CodingChosenByLevelAndSource) {
    ScratchDir dir;
    struct Case {
        uint32_t level, rate, bits;
        bool transform;
        uint32_t quality, mask, limit;
    };
    // In these rows the quality is the level modulo 100, and the hundreds digit picks the
    // transform: 1 for DCT, 2 for RDFT. Lower-rate and 8-bit sources fall back to delta coding.
    const std::vector<Case> cases = {
        {104, 22050, 16, true, 4, 0xFFFF, 1},     // the default: DCT at quality 4
        {104, 22050, 8, false, 4, 0xFF, 0},       // 8-bit source: delta coding, 8-bit tables
        {104, 11025, 16, false, 4, 0xFFFF, 1},    // below 16000 Hz: delta coding
        {204, 44100, 16, true, 4, 0xFFFF, 1},     // RDFT
        {0, 44100, 16, false, 0, 0xFFFF, 0},      // lossless
        {57, 8000, 8, false, 57, 0xF8, 7},        // 6 + (8 - 6) * 7 / 10
        {99, 8000, 16, false, 99, 0xF800, 2969},  // 2048 + 1024 * 9 / 10
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.level);
        CompressorSettings s;
        s.level = k.level;
        // No puts, so only the choice made at open is checked.
        const Compressed r = compress(dir, wave(4000, k.bits, 0.01), k.rate, k.bits, 1, s, {});
        EXPECT_EQ(r.transform, k.transform);
        EXPECT_EQ(r.quality, k.quality);
        EXPECT_EQ(r.mask, k.mask);
        EXPECT_EQ(r.limit, k.limit);
    }
}

// Each bit depth, channel count and level (0 lossless, 50 lossy) is put in uneven sizes, including
// a zero and one far past the end, and each chunk is decoded on its own.
TEST(AudioCompressor, DeltaChunksDecodeLosslesslyOrWithinTheLimit) {
    ScratchDir dir;
    for (uint32_t bits : {8u, 16u}) {
        for (uint32_t channels : {1u, 2u}) {
            for (uint32_t level : {0u, 50u}) {
                SCOPED_TRACE(testing::Message()
                             << bits << " bits, " << channels << " channels, level " << level);
                const auto pcm = wave(6000 * channels * bits / 8, bits, 0.02);
                CompressorSettings s;
                s.level = level;
                const Compressed r =
                    compress(dir, pcm, 11025, bits, channels, s, {2000, 0, 3000, 100000, 500});
                std::vector<uint8_t> out;
                for (const Chunk& c : r.chunks) {
                    const auto d = decode_delta(c);
                    EXPECT_EQ(d.size(), u32(c.bytes, 4)) << "each chunk decodes alone";
                    out.insert(out.end(), d.begin(), d.end());
                }
                ASSERT_EQ(out.size(), pcm.size());
                if (level == 0) {
                    EXPECT_EQ(out, pcm);
                    continue;
                }
                const uint32_t step = bits / 8, frame = step * channels;
                bool masked_fall = false;
                for (size_t i = 0; i < pcm.size(); i += step) {
                    // Reads the source and decoded sample at byte i: signed little endian for
                    // 16-bit, unsigned for 8-bit.
                    const int a = bits == 16 ? static_cast<int16_t>(pcm[i] | pcm[i + 1] << 8) : pcm[i];
                    const int b = bits == 16 ? static_cast<int16_t>(out[i] | out[i + 1] << 8) : out[i];
                    ASSERT_LE(static_cast<uint32_t>(std::abs(a - b)), r.limit) << i;
                    // A falling sample is one whose source value is below the previously decoded
                    // sample of the same channel, one frame earlier.
                    if (bits == 8 && i >= frame && a < out[i - frame]) {
                        // 8-bit stereo sends every falling sample exactly.
                        if (channels == 2) {
                            ASSERT_EQ(a, b) << i;
                        }
                        masked_fall |= a != b;
                    }
                }
                // For 8-bit mono, at least one falling sample must come back changed; the stereo
                // check above requires the opposite.
                if (bits == 8 && channels == 1) {
                    EXPECT_TRUE(masked_fall);
                }
            }
        }
    }
}

TEST(AudioCompressor, TransformChunksHoldWholeBlocks) {
    ScratchDir dir;
    const auto pcm = wave(50000, 16, 0.03);
    CompressorSettings s;
    s.level = 110;
    // Level 110 at 22050 Hz 16-bit picks a transform. The 0 put writes no chunk, which leaves
    // three chunks.
    const Compressed r = compress(dir, pcm, 22050, 16, 1, s, {100, 9000, 0, 20000});
    ASSERT_EQ(r.chunks.size(), 3u);
    // One decoder serves all three chunks in order, so whatever it carries from block to block
    // runs across chunk boundaries.
    OrvoAudioDecoder* d = fw::audio_decoder_open(22050, 1, 1);
    // Each block adds block_bytes less the overlap it holds back. A chunk's announced length must
    // therefore be a whole number of blocks, rounded up from the put.
    const uint32_t per_block = d->block_bytes - d->overlap_bytes;
    for (size_t i = 0; i < r.chunks.size(); ++i) {
        const Chunk& c = r.chunks[i];
        const uint32_t decoded = u32(c.bytes, 4);
        EXPECT_EQ(decoded % per_block, 0u);
        EXPECT_GE(decoded, i == 0 ? 100u : i == 1 ? 9000u : 20000u);
        // The blocks decode back to what the chunk announces.
        auto input = std::span<const uint8_t>(c.bytes).subspan(8);
        uint32_t total = 0;
        fw::AudioDecodeResult block;
        // Decodes until the announced length is reached or a block fails; bytes_used moves the
        // input past each block.
        while (total < decoded && fw::audio_decode_block(*d, input, block)) {
            total += block.byte_count;
            input = input.subspan(block.bytes_used);
        }
        EXPECT_EQ(total, decoded);
    }
    fw::audio_decoder_close(d);
}

TEST(AudioCompressor, SilenceLengthLoopAndRepeat) {
    ScratchDir dir;
    // 16-bit mono at 22050 Hz: 500 ms of silence is 22050 bytes of zeros.
    std::vector<uint8_t> pcm(1000);
    // Values run 1..251 and are never zero, so silence in the output cannot be mistaken for source
    // bytes.
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<uint8_t>(i % 251 + 1);
    struct Case {
        const char* name;
        bool loop, repeat;
        uint32_t silence_ms, length_ms;
        std::vector<uint32_t> puts;
        std::vector<uint8_t> want;
    };
    auto cat = [](std::initializer_list<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> v;
        for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
        return v;
    };
    const std::vector<uint8_t> zeros22050(22050, 0);
    // Repeat: each period is 882 + 1000 + 324 = 2206 bytes, and the puts ask for 5000. That gives
    // two periods and then 588 bytes of the third, all silence. Without loop or repeat, output
    // ends after silence plus source even though the puts ask for more.
    const std::vector<Case> cases = {
        {"silence first", false, false, 500, 0, {30000, 30000}, cat({zeros22050, pcm})},
        // Wanted 100 ms = 4410 bytes: the source looped, else padded with silence.
        {"loop", true, false, 0, 100, {10000}, cat({pcm, pcm, pcm, pcm, {pcm.begin(), pcm.begin() + 410}})},
        {"no loop", false, false, 0, 100, {10000}, cat({pcm, std::vector<uint8_t>(3410, 0)})},
        // 20 ms of silence and a length of 50 ms (2206 bytes), repeated.
        {"repeat",
         false,
         true,
         20,
         50,
         {3000, 2000},
         cat({std::vector<uint8_t>(882, 0), pcm, std::vector<uint8_t>(324, 0), std::vector<uint8_t>(882, 0),
              pcm, std::vector<uint8_t>(324, 0), std::vector<uint8_t>(588, 0)})},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CompressorSettings s;
        // Level 0 is lossless, so the decoded bytes can be compared exactly.
        s.level = 0;
        s.loop = k.loop;
        s.repeat = k.repeat;
        s.silence_ms = k.silence_ms;
        s.length_ms = k.length_ms;
        const Compressed r = compress(dir, pcm, 22050, 16, 1, s, k.puts);
        std::vector<uint8_t> out;
        for (const Chunk& c : r.chunks) {
            const auto d = decode_delta(c);
            out.insert(out.end(), d.begin(), d.end());
        }
        EXPECT_EQ(out, k.want);
    }
    // Uncompressed chunks: the samples after the size field.
    CompressorSettings s;
    s.uncompressed = true;
    // 1000 source bytes put as 600, 600, 600 give chunks of 600 and 400 bytes, each with the
    // 4-byte size field. The third put writes nothing.
    const Compressed r = compress(dir, pcm, 22050, 16, 1, s, {600, 600, 600});
    ASSERT_EQ(r.chunks.size(), 2u);
    EXPECT_EQ(r.chunks[0].size, 604u);
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.begin() + 600, r.chunks[0].bytes.begin() + 4));
    EXPECT_EQ(r.chunks[1].size, 404u);
}

}  // namespace
}  // namespace fwtest
