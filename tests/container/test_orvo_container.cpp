// The Orvo container writer: header, track tables and index byte for byte,
// the video part of a packet, the header update, and the buffered file under
// it checked against a plain in-memory model.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "orvomake/container/file_writer.h"
#include "orvomake/container/orvo_container.h"
#include "tests/session/orvo_read_back.h"
#include "tests/support/test_env.h"

namespace {

using fw::FileWriter;
using Bytes = std::vector<uint8_t>;

// Appends v little-endian, lowest byte first, matching how the files store their 32-bit words.
void put(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void append(Bytes& b, const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) b.push_back(p[i]);
}
void put_all(Bytes& b, std::initializer_list<uint32_t> vs) {
    for (uint32_t v : vs) put(b, v);
}

// The 11-word header, 44 bytes, is followed by the track table stored column by column (all
// max-decoded sizes, then all format words, then all identifiers) and then capacity + 1 index
// words.
TEST(OrvoContainer, CreationWritesHeaderTablesAndZeroIndex) {
    fwtest::ScratchDir dir;
    const std::string path = dir.file("a.orv");
    FileWriter w;
    ASSERT_TRUE(fw::FileWriterCreate(w, path.c_str()));
    fw::OrvoHeaderInfo info{3, 321, 241, 30000, 1001, 0x10000000u | 0x00100000u};
    const fw::OrvoTrackTables tracks[2] = {{77, 0x60005622u, 0xA1}, {88, 0x10001F40u, 0xB2}};
    ASSERT_TRUE(fw::OrvoWriteCreation(w, info, std::span<const fw::OrvoTrackTables>(tracks)));
    ASSERT_TRUE(fw::FileWriterClose(w));

    Bytes expected;
    // The first three words after the magic stay zero at creation; the header update below fills
    // them with the file size minus 8, the frame count and the largest packet.
    put_all(expected, {0x6956524Fu, 0, 0, 0, 3, 321, 241, 30000, 1001, 0x10100000u, 2});
    put_all(expected, {0, 0});                      // maximum decoded sizes start at zero
    put_all(expected, {0x60005622u, 0x10001F40u});  // format words
    put_all(expected, {0xA1, 0xB2});                // identifiers
    put_all(expected, {0, 0, 0, 0});                // capacity + 1 index entries
    EXPECT_EQ(fwtest::read_file(path), expected);
    // Checks that the little-endian first word spells the four-byte tag as stored.
    EXPECT_EQ(std::memcmp(expected.data(), "ORVi", 4), 0);
    // 44 header bytes + 2 tracks * 12 + 4 index entries * 4 = 84, which is the expected length.
    // With no tracks it is 44 + 16.
    EXPECT_EQ(fw::OrvoFirstPacketOffset(2, 3), expected.size());
    EXPECT_EQ(fw::OrvoFirstPacketOffset(0, 3), 44u + 16u);
}

TEST(OrvoContainer, HeaderUpdatePatchesGrowingFieldsAndKeepsWritePosition) {
    fwtest::ScratchDir dir;
    const std::string path = dir.file("b.orv");
    FileWriter w;
    ASSERT_TRUE(fw::FileWriterCreate(w, path.c_str()));
    // Capacity 4 gives an index of 5 words, with one track.
    fw::OrvoHeaderInfo info{4, 8, 8, 25, 1, 0};
    fw::OrvoTrackTables tracks[1] = {{0, 0x40001F40u, 7}};
    ASSERT_TRUE(fw::OrvoWriteCreation(w, info, std::span<const fw::OrvoTrackTables>(tracks)));
    std::vector<uint32_t> index(5, 0);

    // Two packets of a colour file: [Y+4][Y][Cr][Cb] with 8, 4 and 4 bytes, then 4, 4, 8.
    const uint8_t y0[8] = {1, 2, 3, 4, 5, 6, 7, 8}, c0[4] = {9, 9, 9, 9}, c1[4] = {10, 10, 10, 10};
    const uint8_t y1[4] = {11, 12, 13, 14}, d0[4] = {15, 15, 15, 15},
                  d1[8] = {16, 16, 16, 16, 17, 17, 17, 17};
    const uint8_t* planes0[4] = {y0, c0, c1, nullptr};
    const uint8_t* planes1[4] = {y1, d0, d1, nullptr};
    const uint32_t bytes0[4] = {8, 4, 4, 0}, bytes1[4] = {4, 4, 8, 0};
    // 44 header + 12 track bytes + 5 index words * 4 = 76, which is the value of first below.
    const uint32_t p0 = static_cast<uint32_t>(fw::FileWriterTell(w));
    // The true flag appears as the low bit of entry 0 (first | 1); entry 1 was begun with false
    // and has no such bit.
    fw::OrvoIndexBegin(index, 0, p0, true);
    ASSERT_TRUE(fw::OrvoWriteVideo(w, 0, planes0, bytes0));
    const uint32_t p1 = static_cast<uint32_t>(fw::FileWriterTell(w));
    fw::OrvoIndexEnd(index, 0, p1);
    fw::OrvoIndexBegin(index, 1, p1, false);
    ASSERT_TRUE(fw::OrvoWriteVideo(w, 0, planes1, bytes1));
    const uint32_t p2 = static_cast<uint32_t>(fw::FileWriterTell(w));
    fw::OrvoIndexEnd(index, 1, p2);
    // Changed after creation, so only the header update can put 4410 into the file.
    tracks[0].max_decoded = 4410;

    fw::OrvoHeaderPatch patch;
    patch.frame_count = 2;
    patch.largest_packet = 20;
    patch.tracks = std::span<const fw::OrvoTrackTables>(tracks);
    patch.index = index;
    ASSERT_TRUE(fw::OrvoHeaderUpdate(w, patch));
    // The update rewrites the start of the file but must leave the writer at the end of the
    // packets.
    EXPECT_EQ(fw::FileWriterTell(w), p2);  // back where it was
    ASSERT_TRUE(fw::FileWriterClose(w));

    const uint32_t first = 44 + 12 + 20;
    EXPECT_EQ(p0, first);
    Bytes expected;
    // Each packet is a 4-byte length word plus 16 plane bytes, 20 bytes in all, so the file is
    // first + 40 bytes long and word 1 holds first + 40 - 8.
    put_all(expected, {0x6956524Fu, first + 40 - 8, 2, 20, 4, 8, 8, 25, 1, 0, 1});
    put_all(expected, {4410, 0x40001F40u, 7});
    // Entries 0..2 hold each packet's start and the end of the last one; the unused entries 3 and
    // 4 stay zero.
    put_all(expected, {first | 1u, first + 20, first + 40, 0, 0});
    // The length word is the luma bytes plus 4: 8 + 4 = 12 here and 4 + 4 = 8 for the second
    // packet.
    put(expected, 12);
    append(expected, y0, 8);
    append(expected, c0, 4);
    append(expected, c1, 4);
    put(expected, 8);
    append(expected, y1, 4);
    append(expected, d0, 4);
    append(expected, d1, 8);
    EXPECT_EQ(fwtest::read_file(path), expected);
}

// Grayscale drops Cr and Cb. Alpha puts its own part first, and that part's length word also
// follows the plus-4 rule: 4 alpha bytes give 8.
TEST(OrvoContainer, VideoPartFollowsFlags) {
    const uint8_t a[4] = {0xA0, 0xA1, 0xA2, 0xA3}, y[8] = {1, 1, 1, 1, 2, 2, 2, 2};
    const uint8_t cr[4] = {3, 3, 3, 3}, cb[4] = {4, 4, 4, 4};
    const uint8_t* planes[4] = {y, cr, cb, a};
    const uint32_t bytes[4] = {8, 4, 4, 4};
    struct Case {
        uint32_t flags;
        Bytes expected;
    };
    auto seq = [&](bool alpha, bool chroma) {
        Bytes b;
        if (alpha) {
            put(b, 8);
            append(b, a, 4);
        }
        put(b, 12);
        append(b, y, 8);
        if (chroma) {
            append(b, cr, 4);
            append(b, cb, 4);
        }
        return b;
    };
    const Case cases[] = {
        {0, seq(false, true)},
        {fw::kOrvoFlagGrayscale, seq(false, false)},
        {fw::kOrvoFlagAlpha, seq(true, true)},
        {fw::kOrvoFlagAlpha | fw::kOrvoFlagGrayscale, seq(true, false)},
    };
    fwtest::ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // Every case recreates v.bin and expects only its own bytes, so creation must discard what
        // the previous case wrote.
        const std::string path = dir.file("v.bin");
        FileWriter w;
        ASSERT_TRUE(fw::FileWriterCreate(w, path.c_str()));
        ASSERT_TRUE(fw::OrvoWriteVideo(w, c.flags, planes, bytes));
        ASSERT_TRUE(fw::FileWriterClose(w));
        EXPECT_EQ(fwtest::read_file(path), c.expected);
    }
}

// Random writes, seeks behind and ahead of the buffered range, and writes
// larger than the buffer, mirrored on a plain vector.
TEST(FileWriter, MatchesInMemoryModel) {
    fwtest::ScratchDir dir;
    const std::string path = dir.file("model.bin");
    FileWriter w;
    ASSERT_TRUE(fw::FileWriterCreate(w, path.c_str()));
    Bytes model;
    uint64_t pos = 0;
    std::mt19937 rng(12345);
    // The sizes run from single bytes to one below, exactly at and well above 131072.
    const size_t sizes[] = {1, 4, 4, 12, 100, 4096, 131071, 131072, 300000};
    for (int step = 0; step < 400; ++step) {
        // Values 0 and 1 seek within the file or to its end (once something is written), 2 seeks
        // to the end, and everything else writes. While the model is empty, 0 and 1 fall through
        // to a write.
        const int what = static_cast<int>(rng() % 10);
        if (what < 2 && !model.empty()) {
            pos = rng() % (model.size() + 1);  // somewhere inside, or the end
            fw::FileWriterSeek(w, pos);
            continue;
        }
        if (what == 2) {
            pos = model.size();
            fw::FileWriterSeek(w, pos);
            continue;
        }
        const size_t n = sizes[rng() % std::size(sizes)];
        Bytes data(n);
        for (auto& d : data) d = static_cast<uint8_t>(rng());
        ASSERT_TRUE(fw::FileWriterWrite(w, data.data(), n));
        // The model grows only when a write passes its end; otherwise the write overwrites bytes
        // in place.
        if (model.size() < pos + n) model.resize(pos + n);
        std::memcpy(model.data() + pos, data.data(), n);
        pos += n;
        ASSERT_EQ(fw::FileWriterTell(w), pos);
        // After a write pos never exceeds model.size(), so the expected length is simply the
        // model's size.
        ASSERT_EQ(fw::FileWriterLength(w), std::max<uint64_t>(model.size(), pos));
        // Flushes at steps 0, 97, 194, 291 and 388, but only when that step was a write, since
        // seek steps continue earlier.
        if (step % 97 == 0) {
            ASSERT_TRUE(fw::FileWriterFlush(w));
        }
    }
    ASSERT_TRUE(fw::FileWriterClose(w));
    // Compared with == inside EXPECT_TRUE, so a mismatch does not print both multi-megabyte
    // vectors.
    EXPECT_TRUE(fwtest::read_file(path) == model);
}

TEST(FileWriter, RefusesToGrowPastItsLimitAndStaysFailed) {
    fwtest::ScratchDir dir;
    const std::string path = dir.file("limit.bin");
    FileWriter w;
    ASSERT_TRUE(fw::FileWriterCreate(w, path.c_str()));
    // 12 bytes plus an empty write plus a 4-byte word end exactly at 16, and the next word would
    // reach 20.
    w.limit = 16;
    const uint8_t data[12] = {};
    EXPECT_TRUE(fw::FileWriterWrite(w, data, 12));
    EXPECT_TRUE(fw::FileWriterWrite(w, nullptr, 0));  // an empty write needs no data
    EXPECT_TRUE(fw::FileWriterPut32(w, 7));           // ends exactly at the limit
    EXPECT_FALSE(fw::FileWriterPut32(w, 8));          // would pass it
    EXPECT_TRUE(w.failed);
    // Seeking back to the start does not clear the failed state.
    fw::FileWriterSeek(w, 0);
    EXPECT_FALSE(fw::FileWriterPut32(w, 9));  // a failed file takes nothing more
    EXPECT_FALSE(fw::FileWriterClose(w));
}

TEST(FileWriter, CreateFailsWhereNoFileCanBe) {
    fwtest::ScratchDir dir;
    FileWriter w;
    // The same writer is reused after each failed create.
    EXPECT_FALSE(fw::FileWriterCreate(w, dir.path().c_str()));                     // a directory
    EXPECT_FALSE(fw::FileWriterCreate(w, dir.file("missing/sub/x.orv").c_str()));  // no such folder
}

}  // namespace
