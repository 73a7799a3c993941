// The QuickTime sound reader: PCM of every stored kind comes out as 8-bit
// unsigned or 16-bit little-endian samples; a sound track beside an H.264
// video track lasts as long as the video (within a frame) and reads the same
// from any goto position as it does from the start.
#include <gtest/gtest.h>

#include <cstring>

#include "input_test_support.h"
#include "kvt_quicktime.h"
#include "tests/support/mp4_writer.h"

namespace fwtest {
namespace {

struct SoundCloser {
    void operator()(QTSFileReader* r) const { QTSFileClose(r); }
};
using Sound = std::unique_ptr<QTSFileReader, SoundCloser>;

// A video track of 20 one-unit samples at 25 per second; the reader never
// decodes them for sound, so any bytes do.
Mp4Video stand_in_video() {
    Mp4Video v;
    v.width = 16, v.height = 16;
    for (int i = 0; i < 20; ++i)
        v.units.push_back({0, 0, 0, 1, 0x65, uint8_t(i), 0x80}), v.key.push_back(i == 0);
    return v;
}

std::vector<uint8_t> read_all(QTSFileReader* r, uint32_t piece) {
    std::vector<uint8_t> out, buffer(piece);
    while (out.size() < r->bytes) {
        const uint32_t n = QTSFileGet(r, buffer.data(), piece);
        out.insert(out.end(), buffer.begin(), buffer.begin() + n);
    }
    return out;
}

struct PcmCase {
    const char* name;
    char format[5];
    uint32_t version, flags, bits, channels;
    std::vector<uint8_t> stored;    // two sample frames as the file holds them
    std::vector<uint8_t> expected;  // as delivered
    uint32_t out_bits, out_channels;
};

class PcmKinds : public ::testing::TestWithParam<PcmCase> {};

TEST_P(PcmKinds, ComeOutAsLittleEndianSixteenOrUnsignedEightBits) {
    const PcmCase& c = GetParam();
    ScratchDir dir;
    Mp4Sound s;
    std::memcpy(s.format, c.format, 5);
    s.version = c.version, s.lpcm_flags = c.flags, s.bits = c.bits, s.channels = c.channels, s.rate = 8000;
    // Repeated so that the track lasts as long as the stand-in video.
    const size_t frames = 8000 * 20 / 25;
    for (size_t i = 0; i < frames / 2; ++i) s.bytes.insert(s.bytes.end(), c.stored.begin(), c.stored.end());
    write_mp4(dir.file("s.mov"), stand_in_video(), &s);
    Sound r(QTSFileOpen(dir.file("s.mov").c_str(), 1));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->rate, 8000u);
    EXPECT_EQ(r->bits, c.out_bits);
    EXPECT_EQ(r->channels, c.out_channels);
    EXPECT_EQ(r->bytes, frames * c.out_bits / 8 * c.out_channels);
    std::vector<uint8_t> got(c.expected.size() * 2);
    ASSERT_EQ(QTSFileGet(r.get(), got.data(), static_cast<uint32_t>(got.size())), got.size());
    got.resize(c.expected.size());
    EXPECT_EQ(got, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, PcmKinds,
    ::testing::Values(
        PcmCase{"sowt16",
                "sowt",
                0,
                0,
                16,
                2,
                {0x34, 0x12, 0xCC, 0xFF, 1, 0, 2, 0},
                {0x34, 0x12, 0xCC, 0xFF, 1, 0, 2, 0},
                16,
                2},
        PcmCase{"twos16", "twos", 0, 0, 16, 1, {0x12, 0x34, 0x80, 0x00}, {0x34, 0x12, 0x00, 0x80}, 16, 1},
        PcmCase{"twos8", "twos", 0, 0, 8, 1, {0x00, 0x80}, {0x80, 0x00}, 8, 1},
        PcmCase{"raw8", "raw ", 0, 0, 8, 1, {0x00, 0xFF}, {0x00, 0xFF}, 8, 1},
        PcmCase{"in24",
                "in24",
                0,
                0,
                24,
                1,
                {0x12, 0x34, 0x56, 0xFF, 0xFF, 0xFF},
                {0x34, 0x12, 0xFF, 0xFF},
                16,
                1},
        PcmCase{"fl32",
                "fl32",
                0,
                0,
                32,
                1,
                {0x3F, 0x00, 0, 0, 0xC0, 0x00, 0, 0},
                {0x00, 0x40, 0x00, 0x80},
                16,
                1},
        // lpcm, little-endian signed 32-bit in a version 2 description.
        PcmCase{"lpcm32",
                "lpcm",
                2,
                4,
                32,
                1,
                {0, 0, 0x34, 0x12, 0, 0, 0, 0x80},
                {0x34, 0x12, 0x00, 0x80},
                16,
                1},
        // Four channels: the first two are delivered.
        PcmCase{"quad",
                "sowt",
                0,
                0,
                16,
                4,
                {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0},
                {1, 0, 2, 0, 5, 0, 6, 0},
                16,
                2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QuickTimeSound, LastsAsLongAsTheVideoAndReadsTheSameFromAnyPosition) {
    ScratchDir dir;
    Mp4Sound s;
    const uint32_t frames = 8000 * 20 / 25 - 37;  // a little shorter than the video
    for (uint32_t i = 0; i < frames; ++i) {
        const uint32_t l = i * 7 % 65536, r = i * 13 % 65536;
        s.bytes.insert(s.bytes.end(), {uint8_t(l), uint8_t(l >> 8), uint8_t(r), uint8_t(r >> 8)});
    }
    write_mp4(dir.file("a.mp4"), stand_in_video(), &s);
    Sound r(QTSFileOpen(dir.file("a.mp4").c_str(), 0));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->frame_rate_num, 25 * r->frame_rate_den);
    EXPECT_EQ(r->bytes, s.bytes.size());
    // Within one video frame of the 20 frames' 0.8 s.
    EXPECT_NEAR(double(r->bytes) / 4 / 8000, 0.8, 1.0 / 25);
    EXPECT_EQ(read_all(r.get(), 1000), s.bytes);
    // kvtinfo lists the track.
    const ToolRun info = run_shell(tool_command("kvtinfo", {dir.file("a.mp4")}));
    EXPECT_NE(info.out.find("Type: QuickTime\nSize:"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Sound track 1: 8000 Hz, 16 bits, stereo, 25,452 bytes, 0:00:00.795\n"),
              std::string::npos)
        << info.out;
    // Past the end: 16 bytes of silence, the position stays at the end.
    uint8_t tail[64];
    std::memset(tail, 0x55, sizeof tail);
    EXPECT_EQ(QTSFileGet(r.get(), tail, 64), 16u);
    EXPECT_EQ(std::vector<uint8_t>(tail, tail + 16), std::vector<uint8_t>(16, 0));
    EXPECT_EQ(r->position, r->bytes);
    for (uint32_t ms : {0u, 1u, 39u, 40u, 333u, 790u}) {
        SCOPED_TRACE(ms);
        QTSFileGoto(r.get(), ms);
        std::vector<uint8_t> got(4000);
        const uint32_t n = QTSFileGet(r.get(), got.data(), 4000);
        const size_t from = size_t{ms} * 8 * 4;
        ASSERT_EQ(n, std::min<size_t>(4000, s.bytes.size() - from));
        EXPECT_TRUE(
            std::equal(got.begin(), got.begin() + n, s.bytes.begin() + static_cast<std::ptrdiff_t>(from)));
    }
}

TEST(QuickTimeSound, FilesWithoutAUsableSoundTrackDoNotOpen) {
    ScratchDir dir;
    write_mp4(dir.file("v.mp4"), stand_in_video());
    EXPECT_EQ(QTSFileOpen(dir.file("v.mp4").c_str(), 0), nullptr);
    Mp4Sound s;
    s.bytes.assign(4000, 0);
    write_mp4(dir.file("a.mp4"), stand_in_video(), &s);
    EXPECT_EQ(QTSFileOpen(dir.file("a.mp4").c_str(), 2), nullptr);  // there is one sound track
    std::memcpy(s.format, "ulaw", 5);
    write_mp4(dir.file("u.mp4"), stand_in_video(), &s);
    EXPECT_EQ(QTSFileOpen(dir.file("u.mp4").c_str(), 1), nullptr);
    EXPECT_EQ(QTSFileOpen(dir.file("missing.mp4").c_str(), 1), nullptr);
}

}  // namespace
}  // namespace fwtest
