// The one reading of an Orvo header and index (common/format): what it
// accepts, the problems it names, and the padded plane geometry.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/format/orvo_format.h"
#include "common/format/orvo_header.h"

namespace {

// Serialises the header words little-endian into kOrvoHeaderBytes; this relies on that size being
// 4 bytes per word.
std::vector<uint8_t> header_bytes(const uint32_t (&words)[fw::kOrvoHeaderWords]) {
    std::vector<uint8_t> bytes(fw::kOrvoHeaderBytes);
    for (uint32_t i = 0; i < fw::kOrvoHeaderWords; ++i)
        for (int b = 0; b < 4; ++b) bytes[4 * i + b] = static_cast<uint8_t>(words[i] >> (8 * b));
    return bytes;
}

TEST(OrvoHeader, AcceptsEveryRevisionFromFToI) {
    // The lower three bytes of the magic are fixed and the top byte is the revision letter. Only
    // 'f' through 'i' are accepted.
    for (char revision = 'a'; revision <= 'z'; ++revision) {
        const uint32_t magic = 0x56524Fu | uint32_t(uint8_t(revision)) << 24;
        EXPECT_EQ(fw::OrvoMagicAccepted(magic), revision >= 'f' && revision <= 'i') << revision;
    }
    // Here the lowest byte is one below the accepted pattern's.
    EXPECT_FALSE(fw::OrvoMagicAccepted(0x6956524Eu));
    EXPECT_EQ(fw::kOrvoMagic >> 24, uint32_t{'i'});
}

TEST(OrvoHeader, ReadsTheWordsAndNamesTheProblems) {
    // 2 tracks, capacity 9: index at 44 + 24 = 68, first packet at 68 + 40 = 108.
    const uint32_t words[fw::kOrvoHeaderWords] = {fw::kOrvoMagic, 1000, 5, 300, 9, 320, 240, 25, 1,
                                                  0x100000,       2};
    const auto bytes = header_bytes(words);
    fw::OrvoHeader h;
    ASSERT_TRUE(fw::OrvoReadHeader(bytes.data(), bytes.size(), 108, h));
    EXPECT_EQ(h.problems, 0u);
    EXPECT_EQ(h.revision(), 'i');
    EXPECT_EQ(h.file_size(), 1008u);
    EXPECT_EQ(h.frames(), 5u);
    EXPECT_EQ(h.capacity(), 9u);
    EXPECT_EQ(h.tracks(), 2u);
    EXPECT_EQ(h.index_offset(), 68u);
    EXPECT_EQ(h.first_packet(), 108u);
    EXPECT_EQ(h.video_flags(), fw::kOrvoFlagAlpha);

    // One byte short of the tables is still read, with the problem recorded as a bit rather than a
    // failure.
    ASSERT_TRUE(fw::OrvoReadHeader(bytes.data(), bytes.size(), 107, h));
    EXPECT_EQ(h.problems, uint32_t{fw::kOrvoTablesOutside});

    uint32_t more[fw::kOrvoHeaderWords];
    std::memcpy(more, words, sizeof more);
    // 10 frames exceed a capacity of 9, and a width of 0 is a bad picture; both bits are reported
    // together.
    more[fw::kOrvoHdrFrames] = 10;
    more[fw::kOrvoHdrWidth] = 0;
    auto b2 = header_bytes(more);
    ASSERT_TRUE(fw::OrvoReadHeader(b2.data(), b2.size(), 1 << 20, h));
    EXPECT_EQ(h.problems, uint32_t{fw::kOrvoMoreFramesThanIndex | fw::kOrvoBadPicture});

    more[fw::kOrvoHdrWidth] = fw::kOrvoMaxPictureSide + 1;
    more[fw::kOrvoHdrFrames] = 1;
    // frames returns to 1, so only the picture and size bits remain. An index of 0x80000000
    // entries puts the tables past 2^32 bytes while still within the 2^40 limit.
    more[fw::kOrvoHdrCapacity] = 0x7FFFFFFF;
    b2 = header_bytes(more);
    ASSERT_TRUE(fw::OrvoReadHeader(b2.data(), b2.size(), uint64_t{1} << 40, h));
    EXPECT_EQ(h.problems, uint32_t{fw::kOrvoBadPicture | fw::kOrvoBeyond32Bits});

    // Only a short buffer or a rejected magic make the read itself fail.
    EXPECT_FALSE(fw::OrvoReadHeader(bytes.data(), bytes.size() - 1, 108, h));
    auto b3 = bytes;
    // Byte 3 is the top byte of the magic, so this sets the revision to 'j', which is not
    // accepted.
    b3[3] = 'j';
    EXPECT_FALSE(fw::OrvoReadHeader(b3.data(), b3.size(), 108, h));
}

// The arguments are entries, frame count, first packet and limit, and entries 0..frames are
// checked. The low bit is ignored, so 108 | 1 counts as 108, and offsets may repeat (200, 200) but
// never fall.
TEST(OrvoHeader, IndexOffsetsNeverRunBackwardsAndStayWithinTheLimit) {
    const uint32_t good[] = {108 | 1, 200, 200 | 1, 400};
    EXPECT_TRUE(fw::OrvoIndexSound(good, 3, 108, 400));
    EXPECT_FALSE(fw::OrvoIndexSound(good, 3, 108, 399));  // the end lies past the limit
    EXPECT_FALSE(fw::OrvoIndexSound(good, 3, 109, 400));  // the first packet inside the index
    const uint32_t backwards[] = {108, 300, 200, 400};
    EXPECT_FALSE(fw::OrvoIndexSound(backwards, 3, 108, 400));
    // With one frame only 108 and 300 are checked, so the later 200 does not matter.
    EXPECT_TRUE(fw::OrvoIndexSound(backwards, 1, 108, 400));  // only entries 0 .. frames count
}

TEST(OrvoPlaneGeometry, PaddedSizesOfEveryPlane) {
    // Luma rounds 37 and 23 up to multiples of 8. Chroma halves them rounding up (19 and 12) and
    // then rounds to multiples of 8, giving 24 and 16.
    const fw::OrvoPlaneGeometry g = fw::OrvoPlaneGeometryOf(37, 23);
    EXPECT_EQ(g.luma_width, 40u);
    EXPECT_EQ(g.luma_height, 24u);
    EXPECT_EQ(g.chroma_width, 24u);   // 19 padded
    EXPECT_EQ(g.chroma_height, 16u);  // 12 padded
    EXPECT_EQ(g.width(fw::kOrvoPlaneAlpha), 40u);
    EXPECT_EQ(g.height(fw::kOrvoPlaneCb), 16u);
    // Sizes are 64-bit: 0xFFFFFFFF rounds up to 2^32, and its halved chroma width, 0x80000000, is
    // already a multiple of 8.
    const fw::OrvoPlaneGeometry big = fw::OrvoPlaneGeometryOf(0xFFFFFFFFu, 1);
    EXPECT_EQ(big.luma_width, 0x100000000ull);  // no wrap in 64 bits
    EXPECT_EQ(big.chroma_width, 0x80000000ull);
}

}  // namespace
