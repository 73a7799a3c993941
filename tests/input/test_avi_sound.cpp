// The AVI sound reader: PCM sound of every way of indexing comes out as
// written, the same from any position as from the start; files without a
// usable sound stream do not open.
#include <gtest/gtest.h>

#include "input_test_support.h"
#include "kvtutil/input/avi/avi_sound.h"
#include "tests/support/avi_writer.h"

namespace fwtest {
namespace {

// Bundles the video and sound specs given to write_avi with every sound byte in written order,
// which is what each read in the tests below must reproduce.
struct Movie {
    AviVideoSpec video;
    AviSoundSpec sound;
    std::vector<uint8_t> all;  // the sound as written
};

// 10 frames of a 4 x 2 picture, each followed by 800 frames of 16-bit stereo
// sound, the last chunk a little shorter.
Movie movie(uint16_t bits) {
    Movie m;
    m.video.frames.assign(10, std::vector<uint8_t>(4 * 2 * 3, 7));
    m.sound.channels = 2, m.sound.bits = bits, m.sound.rate = 8000;
    // n counts sample frames across all chunks, so the byte pattern runs on from one chunk into
    // the next: 9 x 800 + 500 = 7700 sample frames in all.
    uint32_t n = 0;
    for (int f = 0; f < 10; ++f) {
        std::vector<uint8_t> chunk;
        // A sample frame has 2 x bits / 8 bytes (2 for 8-bit, 4 for 16-bit), and byte c of frame n
        // is (n x 3 + c x 101) mod 256, so a read from a shifted offset shows up as a mismatch.
        for (int i = 0; i < (f == 9 ? 500 : 800); ++i, ++n)
            for (uint32_t c = 0; c < 2u * bits / 8; ++c)
                chunk.push_back(static_cast<uint8_t>(n * 3 + c * 101));
        m.all.insert(m.all.end(), chunk.begin(), chunk.end());
        m.sound.chunks.push_back(std::move(chunk));
    }
    return m;
}

class AviSoundIndexes : public ::testing::TestWithParam<AviIndex> {};

TEST_P(AviSoundIndexes, DeliverTheSoundAsWrittenFromAnyPosition) {
    ScratchDir dir;
    for (uint16_t bits : {8, 16}) {
        SCOPED_TRACE(bits);
        const Movie m = movie(bits);
        AviWriteOptions options;
        options.index = GetParam();
        write_avi(dir.file("s.avi"), m.video, &m.sound, options);
        auto s = fw::avi::AviSound::open(dir.file("s.avi"), 0);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->format().rate, 8000u);
        EXPECT_EQ(s->format().bits, bits);
        EXPECT_EQ(s->format().channels, 2u);
        EXPECT_EQ(s->frame_rate_num(), 15 * s->frame_rate_den());
        // Bytes per sample frame; 7700 frames x 4 = 30800 bytes for 16-bit sound and 15400 for
        // 8-bit.
        const uint32_t fb = s->format().frame_bytes();
        ASSERT_EQ(s->sample_frames() * fb, m.all.size());
        // The buffer is 100 bytes larger than the sound, so bytes read past its end would show in
        // n; pieces of at most 999 bytes do not fit the 4-byte frames of 16-bit sound evenly.
        std::vector<uint8_t> got(m.all.size() + 100);
        size_t n = 0;
        while (size_t k = s->read(std::span(got).subspan(n, std::min<size_t>(999, got.size() - n)))) n += k;
        got.resize(n);
        EXPECT_EQ(got, m.all);
        // 799 and 800 sit on either side of the first chunk boundary, 4321 falls inside a chunk,
        // and 7700 is the end, where the expected count is min(2000, 0) = 0.
        for (uint64_t frame : {0ull, 1ull, 799ull, 800ull, 4321ull, 7700ull}) {
            SCOPED_TRACE(frame);
            s->seek(frame);
            std::vector<uint8_t> piece(2000);
            const size_t k = s->read(piece);
            ASSERT_EQ(k, std::min<size_t>(2000 / fb * fb, m.all.size() - frame * fb));
            EXPECT_TRUE(std::equal(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(k),
                                   m.all.begin() + static_cast<std::ptrdiff_t>(frame * fb)));
        }
        EXPECT_EQ(s->errors(), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Indexes, AviSoundIndexes,
                         ::testing::Values(AviIndex::idx1, AviIndex::idx1_absolute, AviIndex::odml,
                                           AviIndex::none));

// A file with video only, a second argument of 2 where 0 opens the same file in the test above, a
// missing file and a few bytes that begin like a RIFF file all give no reader.
TEST(AviSound, FilesWithoutAUsableSoundStreamDoNotOpen) {
    ScratchDir dir;
    Movie m = movie(16);
    write_avi(dir.file("v.avi"), m.video);
    EXPECT_FALSE(fw::avi::AviSound::open(dir.file("v.avi"), 0));
    write_avi(dir.file("s.avi"), m.video, &m.sound);
    EXPECT_FALSE(fw::avi::AviSound::open(dir.file("s.avi"), 2));
    EXPECT_FALSE(fw::avi::AviSound::open(dir.file("missing.avi"), 0));
    write_bytes(dir.file("junk.avi"), "RIFF\x10\0\0\0AVI LIST");
    EXPECT_FALSE(fw::avi::AviSound::open(dir.file("junk.avi"), 0));
}

}  // namespace
}  // namespace fwtest
