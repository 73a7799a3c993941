// The CSFile exports: a WAVE file (also converted by the sound-source
// options) compressed losslessly with the delta coding comes back exactly
// through the Zembra sound decoder, with the leading silence first; a
// headerless file is written uncompressed; the switches; an unreadable sound.
#include <gtest/gtest.h>

#include <span>

#include "kvt_audio_compressor.h"
#include "kvtutil/zembra/sound_decode.h"
#include "tests/sound/sound_test_files.h"
#include "tests/support/test_env.h"
#include "tests/util/kvt_file_helpers.h"

namespace {

using namespace fwtest;

// Reads a little-endian 32-bit value starting at byte `at`. The top byte is widened to uint32_t
// before its shift by 24, so a byte of 0x80 or more cannot overflow the int that the other bytes
// are promoted to. For example, bytes 10 00 00 00 give 16.
uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// `sizes` holds c->chunk_size as it stood after each put that produced a chunk, in the order the
// chunks were written to the file.
struct Compressed {
    std::vector<uint8_t> decoded;  // every chunk's samples, in order
    std::vector<uint32_t> sizes;
};

// Puts chunks of `per_put` bytes until no chunk comes; delta chunks are
// decoded, uncompressed ones taken as they are.
Compressed compress(const ScratchDir& dir, SoundCompressor* c, uint32_t per_put, bool uncompressed) {
    // The output file lives only inside the inner block, so its FilePtr is destroyed before slurp
    // reads the file back.
    Compressed run;
    const std::string path = dir.file("chunks.bin");
    {
        FilePtr f(KVTFileCreate(4096, path.c_str()));
        CSFileSetOutput(c, f.get());
        while (CSFilePut(c, per_put) != 0) run.sizes.push_back(c->chunk_size);
    }
    // Each chunk starts with its 32-bit size, and that size counts the size field itself, because
    // `at` moves by exactly `size`.
    const std::vector<uint8_t> bytes = slurp(path);
    size_t at = 0;
    for (uint32_t size : run.sizes) {
        EXPECT_EQ(u32(bytes, at), size);
        if (uncompressed) {
            // Samples after the size field, padded to 4 bytes.
            run.decoded.insert(run.decoded.end(), bytes.begin() + at + 4, bytes.begin() + at + size);
        } else {
            // A delta chunk holds its decoded byte count after the size field, then size - 8 coded
            // bytes, which must decode to exactly that count.
            const uint32_t n = u32(bytes, at + 4);
            std::vector<uint8_t> out(n);
            EXPECT_EQ(
                fw::zembra::decode_delta_sound(std::span(bytes).subspan(at + 8, size - 8), n, out.data()), n);
            run.decoded.insert(run.decoded.end(), out.begin(), out.end());
        }
        at += size;
    }
    // The recorded sizes must account for every byte of the file, with nothing after the last
    // chunk.
    EXPECT_EQ(at, bytes.size());
    return run;
}

TEST(SoundCompressorApi, LosslessDeltaWithSilenceComesBackExactly) {
    ScratchDir dir;
    const std::vector<uint8_t> pcm = noise_pcm16(4000, 2, 5);
    // The WAVE file holds 8000 Hz, 16-bit, 2-channel samples.
    write_wave(dir.file("a.wav"), pcm_wave(8000, 16, 2, pcm));
    SoundCompressor* c =
        CSFileOpen(dir.file("a.wav").c_str(), 0, 0, 0, 250, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->source, nullptr);
    // The compressor is drained 3000 bytes per put. The decoded total must equal the silence
    // followed by the file's own samples.
    const Compressed run = compress(dir, c, 3000, false);
    // 250 ms at 8000 Hz is 2000 frames, and at 4 bytes per stereo 16-bit frame that is 8000 zero
    // bytes.
    std::vector<uint8_t> want(250 * 8000 / 1000 * 4, 0);  // 250 ms of 16-bit stereo silence
    want.insert(want.end(), pcm.begin(), pcm.end());
    EXPECT_EQ(run.decoded, want);
    // total_decoded counts the leading silence as well as the file's samples.
    EXPECT_EQ(c->total_decoded, want.size());
    CSFileClose(c);
}

TEST(SoundCompressorApi, ConvertedByTheSourceOptions) {
    ScratchDir dir;
    write_wave(dir.file("a.wav"), pcm_wave(22050, 16, 2, noise_pcm16(2205, 2, 6)));
    // The reference conversion reads the same file through SFileOpen with 11025, 8 and 1.
    // CSFileOpen gets the same three values in its seventh to ninth arguments, so the compressed
    // output must match it byte for byte.
    SoundPtr plain(SFileOpen(dir.file("a.wav").c_str(), 11025, 8, 1, 0, 0, 0, 0, 0, 0, nullptr));
    ASSERT_NE(plain, nullptr);
    const std::vector<uint8_t> want = read_all(plain.get());
    SoundCompressor* c =
        CSFileOpen(dir.file("a.wav").c_str(), 0, 0, 0, 0, 0, 11025, 8, 1, 0, 0, 0, 0, 0, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(compress(dir, c, 999, false).decoded, want);
    CSFileClose(c);
}

TEST(SoundCompressorApi, HeaderlessSoundIsWrittenUncompressed) {
    ScratchDir dir;
    const std::vector<uint8_t> pcm = noise_pcm16(300, 1, 7);
    std::vector<uint8_t> file = pcm;
    // Ten bytes of 0xEE stand in front of the samples, and CSFileOpen is told to skip them by its
    // next-to-last argument, 10.
    file.insert(file.begin(), 10, 0xEE);
    write_file(dir.file("s.pcm"), file);
    // The format word packs the rate above three low bits that hold the sample kind. For example,
    // 8000 << 3 is 64000.
    const uint32_t format = 8000 << 3 | SOUND_RAW_16BIT;
    SoundCompressor* c =
        CSFileOpen(dir.file("s.pcm").c_str(), 104, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, format, 10, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->source->output_rate, 8000u);
    EXPECT_EQ(compress(dir, c, 200, true).decoded, pcm);  // 200-byte chunks: no padding
    CSFileClose(c);
}

TEST(SoundCompressorApi, SwitchesAndRefusal) {
    // `bits`, `channels`, `start`, `end` and `track` start at 9, so a value the parser writes
    // stays visible. For example, `bits` must come back as 0.
    std::string line = "in.wav /l204 /p /r22050 /y3 /d8000 /k12";
    uint32_t level = 0, rate = 0, bits = 9, channels = 9, track = 9, raw = 0;
    uint8_t p = 0;
    int32_t start = 9, end = 9;
    uint64_t skip = 0;
    CSFileCommandline(line.data(), &level, &p, &rate, &bits, &channels, &start, &end, &track, &raw, &skip);
    EXPECT_EQ(level, 204u);
    EXPECT_NE(p, 0u);
    EXPECT_EQ(rate, 22050u);
    EXPECT_EQ(bits, 0u);
    EXPECT_EQ(raw, 8000u * 8 + 2);
    EXPECT_EQ(skip, 12u);
    std::string defaults = "in.wav";
    // With no switches, the level returns to 104 and `p` is cleared. The outputs not asked for are
    // passed as null.
    CSFileCommandline(defaults.data(), &level, &p, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr, nullptr);
    EXPECT_EQ(level, 104u);
    EXPECT_EQ(p, 0u);

    // The message list is emptied first, so the last message can only come from this failed open.
    sound_messages().clear();
    EXPECT_EQ(CSFileOpen("/nonexistent/x.wav", 104, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, record_sound_message),
              nullptr);
    ASSERT_FALSE(sound_messages().empty());
    // rfind(text, 0) == 0 checks that the last message starts with this text.
    EXPECT_EQ(sound_messages().back().first.rfind("Error opening the audio input file.", 0), 0u);
}

}  // namespace
