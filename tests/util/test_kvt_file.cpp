// KVTFile: opening, positions, size and end, alignment, lines, names, times,
// erase and rename, and what each operation reports when the system fails.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "kvtutil/util/kvt_file_record.h"
#include "tests/support/test_env.h"
#include "tests/util/kvt_file_helpers.h"

using fwtest::FilePtr;
using fwtest::slurp;
using fwtest::spit;

namespace {

// ---- Opening and closing -----------------------------------------------------

TEST(KVTFileOpen, RefusesWhatCannotBeOpened) {
    // Each case must make KVTFileOpen return null; the working directory is switched to the
    // scratch directory first, so the relative names "there" and "." resolve inside it.
    fwtest::ScratchDir dir;
    // "there" really exists, so the two bad-mode cases can fail only because of their mode number.
    spit(dir.file("there"), std::string("abc"));
    // The leaf name alone is 130 bytes, so the whole path is over the 127-byte limit whatever the
    // scratch directory's own path is.
    const std::string long_name = dir.file(std::string(130, 'n'));
    struct Case {
        const char* what;
        const char* name;
        uint32_t mode;
    } cases[] = {
        {"missing file", "/nonexistent-dir/x", KVTFILE_READ},
        {"null name", nullptr, KVTFILE_READ},
        {"bad mode", "there", 249},
        {"bad mode 252", "there", 252},
        {"directory", ".", KVTFILE_READ},
        {"name over 127 bytes", long_name.c_str(), KVTFILE_READ},
    };
    std::filesystem::current_path(dir.path());
    for (const auto& c : cases) {
        // The same 4096-byte buffer is used throughout, so only the name or the mode differs from
        // case to case.
        EXPECT_EQ(KVTFileOpen(4096, c.name, c.mode), nullptr) << c.what;
    }
    EXPECT_EQ(KVTFileCreate(4096, nullptr), nullptr);
    // The scratch directory exists, but as a directory it cannot be created as a file.
    EXPECT_EQ(KVTFileCreate(4096, dir.path().c_str()), nullptr);  // a directory
    EXPECT_EQ(KVTFileCreateWithRead(0, "/nonexistent-dir/y"), nullptr);
    // The over-long name must be refused by the creator too, and the next line checks that no file
    // was left behind.
    EXPECT_EQ(KVTFileCreate(0, long_name.c_str()), nullptr);
    EXPECT_FALSE(std::filesystem::exists(long_name));
    // The working directory moves back to the root, so the process is not left inside the scratch
    // directory.
    std::filesystem::current_path("/");
}

TEST(KVTFileOpen, ReadOnlyFileRefusesWrites) {
    fwtest::ScratchDir dir;
    spit(dir.file("ro"), std::string("hello"));
    // A 16-byte buffer on a read-only handle; the first Get8 fills it from the file.
    FilePtr f(KVTFileOpen(16, dir.file("ro").c_str(), KVTFILE_READ));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(KVTFileGet8(f.get()), uint32_t{'h'});
    EXPECT_EQ(KVTFilePutNB(f.get(), "XY", 2), 2u);  // waits in the buffer
    // The buffered "XY" is written only here, and the read-only handle refuses it, so the flush
    // reports 0.
    EXPECT_EQ(KVTFileFlush(f.get(), 0), 0u);        // and fails to go out
    // Close still reports the failed write, and the file keeps its original five bytes.
    EXPECT_EQ(KVTFileClose(f.release()), 0u);
    EXPECT_EQ(slurp(dir.file("ro")), std::vector<uint8_t>({'h', 'e', 'l', 'l', 'o'}));
}

TEST(KVTFileOpen, CreateTruncatesAndNameIsKept) {
    fwtest::ScratchDir dir;
    const std::string path = dir.file("made.bin");
    spit(path, std::string("old contents"));
    for (auto create : {KVTFileCreate, KVTFileCreateWithRead}) {
        // A negative buffer size is still accepted by both creators, which share one signature and
        // are run in turn.
        FilePtr f(create(-64, path.c_str()));
        ASSERT_NE(f, nullptr);
        // Size 0 on an existing file shows that creating truncated the old contents.
        EXPECT_EQ(KVTFileSize(f.get()), 0u);
        // 128 bytes hold any accepted name, which is at most 127 bytes, plus its terminator.
        char name[128] = {};
        EXPECT_STREQ(KVTFileGetName(f.get(), name), path.c_str());
        EXPECT_STREQ(name, path.c_str());
        // Even with no buffer to copy into, the name is still returned.
        EXPECT_STREQ(KVTFileGetName(f.get(), nullptr), path.c_str());
        // The value goes out least significant byte first, so 0x44332211 is stored as 11 22 33 44.
        KVTFilePut32(f.get(), 0x44332211);
        // Close returns 1 once the buffered four bytes have reached the disk.
        EXPECT_EQ(KVTFileClose(f.release()), 1u);
        EXPECT_EQ(slurp(path), std::vector<uint8_t>({0x11, 0x22, 0x33, 0x44}));
    }
}

// A null record and a record whose handle is closed both do nothing.
TEST(KVTFileClosed, EveryOperationReturnsZero) {
    fwtest::ScratchDir dir;
    spit(dir.file("f"), std::string("data"));
    KVTFile* dead = KVTFileOpen(16, dir.file("f").c_str(), KVTFILE_READWRITE);
    ASSERT_NE(dead, nullptr);
    ::close(dead->handle);
    dead->handle = -1;

    for (KVTFile* f : {static_cast<KVTFile*>(nullptr), dead}) {
        // The bytes start as 1..4, so the final check shows that no failed read wrote into them.
        uint8_t bytes[4] = {1, 2, 3, 4};
        // The line starts as "x", so the check after GetLine shows it is emptied even though the
        // call returns null.
        char line[8] = "x";
        EXPECT_EQ(KVTFileGetPos(f), 0u);
        EXPECT_EQ(KVTFileSetPos(f, 3), 0u);
        EXPECT_EQ(KVTFileIsInBuffer(f, 0), 0u);
        EXPECT_EQ(KVTFileSize(f), 0u);
        // AtEnd is the one call here that reports 1, so a loop of the form while not at end stops
        // at once on a dead record.
        EXPECT_EQ(KVTFileAtEnd(f), 1u);
        EXPECT_EQ(KVTFileBitPos(f), 0u);
        // The void calls only have to return without touching anything.
        KVTFileByteAlign(f);
        KVTFileAlign(f, 16);
        EXPECT_EQ(KVTFileFlush(f, 1), 0u);
        EXPECT_EQ(KVTFileGetNB(f, bytes, 4), 0u);
        EXPECT_EQ(KVTFileGet(f, bytes, 4), 0u);
        EXPECT_EQ(KVTFileGet8(f), 0u);
        EXPECT_EQ(KVTFileGet16(f), 0u);
        EXPECT_EQ(KVTFileGet32(f), 0u);
        EXPECT_EQ(KVTFileGetBits(f, 5), 0u);
        EXPECT_EQ(KVTFileGetLine(f, line, sizeof line), nullptr);
        EXPECT_STREQ(line, "");
        EXPECT_EQ(KVTFilePutNB(f, bytes, 4), 0u);
        EXPECT_EQ(KVTFilePut(f, bytes, 4), 0u);
        KVTFilePutBits(f, 7, 3);
        EXPECT_EQ(KVTFileGetName(f, nullptr), nullptr);
        EXPECT_EQ(KVTFileGetTime(f), 0u);
        EXPECT_EQ(KVTFileSetTime(f, 30000000), 0u);
        EXPECT_EQ(bytes[0], 1);
    }
    EXPECT_EQ(KVTFileClose(nullptr), 0u);
    EXPECT_EQ(KVTFileClose(dead), 0u);  // frees the record without touching a handle
    // The file is unchanged, so neither failed put reached the disk.
    EXPECT_EQ(slurp(dir.file("f")), std::vector<uint8_t>({'d', 'a', 't', 'a'}));
}

// ---- Positions -----------------------------------------------------------------

TEST(KVTFilePos, SetPosInsideAndOutsideTheReadBuffer) {
    fwtest::ScratchDir dir;
    const auto data = fwtest::random_bytes(100, 7);
    spit(dir.file("d"), data);
    FilePtr f(KVTFileOpen(16, dir.file("d").c_str(), KVTFILE_READ));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(KVTFileIsInBuffer(f.get(), 0), 0u);  // nothing buffered yet
    EXPECT_EQ(KVTFileGet8(f.get()), data[0]);      // buffer holds bytes 0..15
    // The expected answers show that each refill starts at the position sought, not at a 16-byte
    // boundary: reading 7 loads 7..22, so 3 is outside; reading 3 loads 3..18, so 16 is inside;
    // reading 31 then loads 31..46, so 32 and 46 are inside and 47 is not.
    struct Case {
        uint64_t pos;
        uint32_t in_buffer;
    } cases[] = {{0, 1},  {15, 1}, {16, 0}, {99, 0}, {7, 0}, {3, 0},
                 {16, 1}, {31, 0}, {32, 1}, {46, 1}, {47, 0}};
    // Each step checks, moves and reads one byte, so the buffer window follows.
    for (const auto& c : cases) {
        EXPECT_EQ(KVTFileIsInBuffer(f.get(), c.pos), c.in_buffer) << c.pos;
        const uint64_t before = KVTFileGetPos(f.get());
        // SetPos returns the position it moved away from.
        EXPECT_EQ(KVTFileSetPos(f.get(), c.pos), before);
        EXPECT_EQ(KVTFileGetPos(f.get()), c.pos);
        EXPECT_EQ(KVTFileGet8(f.get()), data[c.pos]) << c.pos;
    }
    // A fully consumed buffer is never served from memory.
    KVTFileSetPos(f.get(), 90);
    uint8_t rest[10];
    // These ten reads take the last bytes of the 100-byte file and use up the buffer.
    EXPECT_EQ(KVTFileGetNB(f.get(), rest, 10), 10u);
    // Byte 95 was loaded but has been consumed, so it no longer counts as buffered.
    EXPECT_EQ(KVTFileIsInBuffer(f.get(), 95), 0u);
    EXPECT_EQ(KVTFileIsInBuffer(f.get(), 100), 0u);
}

TEST(KVTFilePos, SetPosKeepsAHalfByteOnlyWhenNotMoving) {
    fwtest::ScratchDir dir;
    spit(dir.file("d"), std::vector<uint8_t>{0xB5, 0x3C, 0x99});
    for (int32_t size : fwtest::buffer_sizes()) {
        FilePtr f(KVTFileOpen(size, dir.file("d").c_str(), KVTFILE_READ));
        ASSERT_NE(f, nullptr);
        // Bits come from the least significant end: 0xB5 is 10110101, and its low three bits are
        // 101, which is 5.
        EXPECT_EQ(KVTFileGetBits(f.get(), 3), 0x5u);
        // While a byte is only partly read, the byte position still names that byte.
        EXPECT_EQ(KVTFileGetPos(f.get()), 0u);
        // A seek to the current byte returns 0 and keeps the three bits already taken, as the next
        // line checks.
        EXPECT_EQ(KVTFileSetPos(f.get(), 0), 0u);
        EXPECT_EQ(KVTFileBitPos(f.get()), 3u);
        // The remaining five bits of 0xB5 are 0xB5 >> 3, which is 0x16.
        EXPECT_EQ(KVTFileGetBits(f.get(), 5), 0xB5u >> 3);
        EXPECT_EQ(KVTFileGetPos(f.get()), 1u);
        // The low nibble of 0x3C is 0xC; after it, half of byte 1 is still waiting.
        EXPECT_EQ(KVTFileGetBits(f.get(), 4), 0xCu);
        EXPECT_EQ(KVTFileSetPos(f.get(), 2), 1u);  // elsewhere: bit state cleared
        EXPECT_EQ(KVTFileBitPos(f.get()), 0u);
        EXPECT_EQ(KVTFileGet8(f.get()), 0x99u);
    }
    // Writing: a waiting byte survives a seek to the same spot, and is padded
    // and written by any other seek.
    for (int32_t size : fwtest::buffer_sizes()) {
        const std::string path = dir.file("w");
        FilePtr f(KVTFileCreate(size, path.c_str()));
        ASSERT_NE(f, nullptr);
        KVTFilePut8(f.get(), 0xAA);
        // Three bits, 101, wait in the byte at position 1.
        KVTFilePutBits(f.get(), 0x5, 3);
        EXPECT_EQ(KVTFileSetPos(f.get(), 1), 1u);
        EXPECT_EQ(KVTFileBitPos(f.get()), 3u);
        // The two new bits go above the first three: 0x5 | (0x1 << 3) is 0x0D.
        KVTFilePutBits(f.get(), 0x1, 2);
        // This seek moves elsewhere, so the waiting byte is padded with zero bits to 0x0D and
        // written, and the bit position drops to 0.
        EXPECT_EQ(KVTFileSetPos(f.get(), 0), 1u);
        EXPECT_EQ(KVTFileBitPos(f.get()), 0u);
        // The padded byte now counts, so the size is 2.
        EXPECT_EQ(KVTFileSize(f.get()), 2u);
        KVTFileClose(f.release());
        EXPECT_EQ(slurp(path), std::vector<uint8_t>({0xAA, 0x0D})) << size;
    }
}

TEST(KVTFilePos, SizeCountsBytesStillInTheBuffer) {
    fwtest::ScratchDir dir;
    const std::string path = dir.file("s");
    FilePtr f(KVTFileCreate(4096, path.c_str()));
    ASSERT_NE(f, nullptr);
    const auto data = fwtest::random_bytes(10, 3);
    // All ten bytes fit in the 4096-byte buffer, so the call accepts them without writing.
    EXPECT_EQ(KVTFilePutNB(f.get(), data.data(), 10), 10u);
    EXPECT_EQ(std::filesystem::file_size(path), 0u);  // nothing on the disk yet
    // The size is the larger of the disk length and the end of what is buffered.
    EXPECT_EQ(KVTFileSize(f.get()), 10u);
    EXPECT_EQ(KVTFileGetPos(f.get()), 10u);
    // The position equals the size, so the record is at the end.
    EXPECT_EQ(KVTFileAtEnd(f.get()), 1u);
    // Seeking back writes the buffer out; the size seen stays 10.
    EXPECT_EQ(KVTFileSetPos(f.get(), 4), 10u);
    EXPECT_EQ(KVTFileSize(f.get()), 10u);
    EXPECT_EQ(KVTFileAtEnd(f.get()), 0u);
    // After the seek the byte is read back from the disk.
    EXPECT_EQ(KVTFileGet8(f.get()), data[4]);
    // Writing past the end grows the size before the buffer reaches the disk.
    KVTFileSetPos(f.get(), 8);
    // Writing ten bytes at offset 8 ends at 18, past the ten bytes already written.
    KVTFilePutNB(f.get(), data.data(), 10);
    EXPECT_EQ(KVTFileSize(f.get()), 18u);
    KVTFileSetPos(f.get(), 0);
    EXPECT_EQ(KVTFileSize(f.get()), 18u);
    EXPECT_EQ(KVTFileAtEnd(f.get()), 0u);
    // Flush with argument 1 returns 1 when the buffer reaches the disk.
    EXPECT_EQ(KVTFileFlush(f.get(), 1), 1u);
    EXPECT_EQ(std::filesystem::file_size(path), 18u);
}

// Only bytes written make a file longer; a seek past the end and back does
// not, so a line loop ends at the real end.
TEST(KVTFilePos, SeekPastTheEndAloneDoesNotGrowTheFile) {
    fwtest::ScratchDir dir;
    const std::string path = dir.file("s");
    for (int32_t size : fwtest::buffer_sizes()) {
        // The file is rewritten for each buffer size, because the previous pass left it 11 bytes
        // long.
        spit(path, std::string("a\nb\n"));
        FilePtr f(KVTFileOpen(size, path.c_str(), KVTFILE_READWRITE));
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(KVTFileSize(f.get()), 4u);
        KVTFileSetPos(f.get(), 1000);
        // Sitting at 1000 makes the size 1000 even though nothing was written there.
        EXPECT_EQ(KVTFileSize(f.get()), 1000u);  // the position counts while there
        KVTFileSetPos(f.get(), 0);
        // Back at 0, the size is the real length again.
        EXPECT_EQ(KVTFileSize(f.get()), 4u);
        char line[8];
        int lines = 0;
        // The cap of ten lines stops the loop if AtEnd never reports the end.
        while (!KVTFileAtEnd(f.get()) && lines < 10) {
            KVTFileGetLine(f.get(), line, sizeof line);
            ++lines;
        }
        EXPECT_EQ(lines, 2) << size;
        // Written bytes past the end do count, before and after a seek back.
        KVTFileSetPos(f.get(), 10);
        // A single bit makes a whole byte at offset 10 once it is padded, so the file becomes 11
        // bytes, with bytes 4..9 a hole.
        KVTFilePutBits(f.get(), 0x1, 1);
        KVTFileSetPos(f.get(), 0);
        EXPECT_EQ(KVTFileSize(f.get()), 11u) << size;
        KVTFileSetPos(f.get(), 20);
        // Reading at 20, past the end, must not grow the file.
        KVTFileGet8(f.get());
        KVTFileSetPos(f.get(), 2);
        EXPECT_EQ(KVTFileSize(f.get()), 11u) << size;
        EXPECT_EQ(KVTFileClose(f.release()), 1u);
        // The disk agrees with the size reported before the close.
        EXPECT_EQ(std::filesystem::file_size(path), 11u);
    }
}

TEST(KVTFilePos, PositionsBeyond4GiBInASparseFile) {
    fwtest::ScratchDir dir;
    const std::string path = dir.file("sparse");
    // 5 GiB plus 3 is beyond what 32 bits can hold, so positions must be kept in 64 bits.
    const uint64_t far = (5ull << 30) + 3;
    // The test runs once unbuffered and once with a 4096-byte buffer.
    for (int32_t size : {0, 4096}) {
        FilePtr f(KVTFileCreate(size, path.c_str()));
        ASSERT_NE(f, nullptr);
        // A new file starts at position 0, which the seek returns.
        EXPECT_EQ(KVTFileSetPos(f.get(), far), 0u);
        EXPECT_EQ(KVTFileGetPos(f.get()), far);
        KVTFilePutBits(f.get(), 0x5, 3);
        // The 32-bit value goes on from the three waiting bits rather than from a byte boundary:
        // 35 bits fill four bytes and leave three bits pending.
        KVTFilePut32(f.get(), 0xDEADBEEF);
        EXPECT_EQ(KVTFileGetPos(f.get()), far + 4);
        // The size counts only the four full bytes, not the part-filled fifth one.
        EXPECT_EQ(KVTFileSize(f.get()), far + 4);
        KVTFileClose(f.release());
        // Close pads and writes the pending byte, so the disk holds far + 5 bytes.
        EXPECT_EQ(std::filesystem::file_size(path), far + 5);

        f.reset(KVTFileOpen(size, path.c_str(), KVTFILE_READ));
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(KVTFileSize(f.get()), far + 5);
        KVTFileSetPos(f.get(), far);
        EXPECT_EQ(KVTFileGetBits(f.get(), 3), 0x5u);
        EXPECT_EQ(KVTFileGet32(f.get()), 0xDEADBEEFu);
        // The last five bits of that fifth byte are the zero padding.
        EXPECT_EQ(KVTFileGetBits(f.get(), 5), 0u);
        EXPECT_EQ(KVTFileAtEnd(f.get()), 1u);
        KVTFileSetPos(f.get(), far - 1);
        EXPECT_EQ(KVTFileGet8(f.get()), 0u);  // the hole reads as zeros
    }
}

TEST(KVTFilePos, SeekBeyondTheLargestOffsetFails) {
    fwtest::ScratchDir dir;
    spit(dir.file("d"), std::string("abcdef"));
    for (int32_t size : {0, 16}) {
        FilePtr f(KVTFileOpen(size, dir.file("d").c_str(), KVTFILE_READWRITE));
        ASSERT_NE(f, nullptr);
        KVTFileSetPos(f.get(), ~0ull - 5);
        // After this seek the record's base field holds the all-ones value.
        EXPECT_EQ(f->base, ~0ull);
        uint8_t b[4];
        // Nothing can be read at that offset, so the count is 0.
        EXPECT_EQ(KVTFileGetNB(f.get(), b, 4), 0u);
        // No place to write to, buffered or not; the position does not wrap.
        EXPECT_EQ(KVTFilePutNB(f.get(), b, 4), 0u);
        KVTFilePutBits(f.get(), 0xFFFF, 16);
        // The failed puts leave the position at the all-ones value.
        EXPECT_EQ(KVTFileGetPos(f.get()), ~0ull);
        KVTFileSetPos(f.get(), 2);  // a later seek recovers
        EXPECT_EQ(KVTFileGet8(f.get()), uint32_t{'c'});
        EXPECT_EQ(KVTFileClose(f.release()), 0u);  // the stray write failed
        // Only a later, failing write could have changed the file, and it stays 6 bytes long.
        EXPECT_EQ(slurp(dir.file("d")).size(), 6u);
    }
}

// ---- Alignment -----------------------------------------------------------------

TEST(KVTFileAlign, MovesToTheNextMultipleAndPadsPastTheEnd) {
    fwtest::ScratchDir dir;
    const auto data = fwtest::random_bytes(20, 9);
    // The last case aligns 20 to a multiple of 3; the next multiple is 21, one byte past the
    // 20-byte file, so a single zero byte is added.
    struct Case {
        uint64_t start;
        uint32_t alignment;
        uint64_t end_pos;
        uint64_t file_size;
    } cases[] = {
        {17, 16, 32, 32},  // past the end: bytes 20..31 become zeros
        {16, 16, 16, 20},  // already aligned: nothing happens
        {3, 8, 8, 20},     // inside the file: a plain seek
        {19, 20, 20, 20},  // exactly to the end
        {5, 1, 5, 20},     // every position is aligned
        {7, 0, 7, 20},     // no alignment at all
        {20, 3, 21, 21},
    };
    for (int32_t size : fwtest::buffer_sizes()) {
        for (const auto& c : cases) {
            const std::string path = dir.file("a");
            // The 20 bytes are rewritten before each case, so every case starts from the same
            // file.
            spit(path, data);
            FilePtr f(KVTFileOpen(size, path.c_str(), KVTFILE_READWRITE));
            ASSERT_NE(f, nullptr);
            KVTFileSetPos(f.get(), c.start);
            KVTFileAlign(f.get(), c.alignment);
            EXPECT_EQ(KVTFileGetPos(f.get()), c.end_pos) << c.start << "/" << c.alignment;
            KVTFileClose(f.release());
            auto expect = data;
            // The expected file is the original data padded with zeros up to file_size.
            expect.resize(c.file_size, 0);
            EXPECT_EQ(slurp(path), expect) << c.start << "/" << c.alignment << " buffer " << size;
        }
    }
}

TEST(KVTFileAlign, PadsWaitingBitsFirst) {
    fwtest::ScratchDir dir;
    const std::string path = dir.file("a");
    // A 3-byte buffer is smaller than the data, so it must flush part way through.
    for (int32_t size : {0, 3, 4096}) {
        FilePtr f(KVTFileCreate(size, path.c_str()));
        ASSERT_NE(f, nullptr);
        // The 16-bit value is stored low byte first, as 11 22.
        KVTFilePut16(f.get(), 0x2211);
        KVTFilePutBits(f.get(), 0x7, 3);
        // The three waiting bits are padded into the byte 0x07 at offset 2, then a zero byte at
        // offset 3 brings the position to the multiple of 4.
        KVTFileAlign(f.get(), 4);
        EXPECT_EQ(KVTFileGetPos(f.get()), 4u);
        EXPECT_EQ(KVTFileBitPos(f.get()), 0u);
        KVTFilePut8(f.get(), 0xEE);
        KVTFileClose(f.release());
        EXPECT_EQ(slurp(path), std::vector<uint8_t>({0x11, 0x22, 0x07, 0x00, 0xEE}));
    }
}

// ---- Lines ----------------------------------------------------------------------

TEST(KVTFileGetLine, SplitsLinesOfEveryKind) {
    fwtest::ScratchDir dir;
    // The 5000-byte line is longer than the buffer in every size tried, so one line spans several
    // refills.
    const std::string long_line(5000, 'L');
    const std::string text = "one\ntwo\r\n\nthree\r\r\n\r\nmid\rdle\n" + long_line + "\nlast";
    // As these expectations show, "three" followed by \r\r\n gives one line, the next \r\n gives
    // the empty line, and a lone \r inside a line is kept.
    const std::vector<std::string> expect = {"one", "two", "", "three", "", "mid\rdle", long_line, "last"};
    spit(dir.file("t"), text);
    for (int32_t size : fwtest::buffer_sizes()) {
        FilePtr f(KVTFileOpen(size, dir.file("t").c_str(), KVTFILE_READ));
        ASSERT_NE(f, nullptr);
        std::vector<std::string> lines;
        // 8192 bytes hold the longest line, so no line is split here.
        std::vector<char> buf(8192);
        while (!KVTFileAtEnd(f.get()) && lines.size() < 20) {
            lines.emplace_back(KVTFileGetLine(f.get(), buf.data(), static_cast<uint32_t>(buf.size())));
        }
        EXPECT_EQ(lines, expect) << "buffer " << size;
        // At the end GetLine gives an empty string rather than null.
        EXPECT_STREQ(KVTFileGetLine(f.get(), buf.data(), 100), "");  // at the end
    }
}

TEST(KVTFileGetLine, SmallBuffersSplitLongLines) {
    fwtest::ScratchDir dir;
    spit(dir.file("t"), std::string("abcdefghijk\nxy\r\n"));
    struct Case {
        uint32_t size;
        std::vector<std::string> lines;
    } cases[] = {
        {8, {"abcdefg", "hijk", "xy"}},
        {12, {"abcdefghijk", "", "xy"}},  // the line feed does not fit: it ends an empty line
        {13, {"abcdefghijk", "xy"}},
        {3, {"ab", "cd", "ef", "gh", "ij", "k", "xy", ""}},
        {2, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "", "x", "y", "", ""}},
    };
    // A new record is opened for each case, so every case reads from the start of the file.
    for (int32_t size : fwtest::buffer_sizes()) {
        for (const auto& c : cases) {
            FilePtr f(KVTFileOpen(size, dir.file("t").c_str(), KVTFILE_READ));
            ASSERT_NE(f, nullptr);
            std::vector<std::string> lines;
            // 16 bytes cover the largest line size used, 13.
            char buf[16];
            // The cap of 30 lines stops a loop that would never reach the end.
            while (!KVTFileAtEnd(f.get()) && lines.size() < 30)
                lines.emplace_back(KVTFileGetLine(f.get(), buf, c.size));
            EXPECT_EQ(lines, c.lines) << "line size " << c.size << " buffer " << size;
        }
    }
}

TEST(KVTFileGetLine, DegenerateSizesReadNothing) {
    fwtest::ScratchDir dir;
    spit(dir.file("t"), std::string("abc\n"));
    FilePtr f(KVTFileOpen(64, dir.file("t").c_str(), KVTFILE_READ));
    ASSERT_NE(f, nullptr);
    char buf[4] = "zzz";
    // Size 0 returns the buffer untouched, even without writing a terminator.
    EXPECT_EQ(KVTFileGetLine(f.get(), buf, 0), buf);
    EXPECT_STREQ(buf, "zzz");
    // Size 1 leaves room only for the terminator, so the line is empty.
    EXPECT_EQ(KVTFileGetLine(f.get(), buf, 1), buf);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(KVTFileGetLine(f.get(), nullptr, 4), nullptr);
    // None of the three degenerate calls consumed a byte.
    EXPECT_EQ(KVTFileGetPos(f.get()), 0u);
    EXPECT_STREQ(KVTFileGetLine(f.get(), buf, 4), "abc");
}

TEST(KVTFileGetLine, ContinuesAfterWhatWasJustWritten) {
    fwtest::ScratchDir dir;
    const std::string path = dir.file("t");
    spit(path, std::string("aaaa\nbbbb\ncccc\n"));
    for (int32_t size : fwtest::buffer_sizes()) {
        spit(path, std::string("aaaa\nbbbb\ncccc\n"));
        FilePtr f(KVTFileOpen(size, path.c_str(), KVTFILE_READWRITE));
        ASSERT_NE(f, nullptr);
        char buf[32];
        EXPECT_STREQ(KVTFileGetLine(f.get(), buf, sizeof buf), "aaaa");
        // "BB" overwrites the first two bytes of the second line, at offsets 5 and 6.
        KVTFilePutNB(f.get(), "BB", 2);
        // The next line starts just after the written bytes, so only the remaining "bb" is read.
        EXPECT_STREQ(KVTFileGetLine(f.get(), buf, sizeof buf), "bb");
        EXPECT_STREQ(KVTFileGetLine(f.get(), buf, sizeof buf), "cccc");
        KVTFileClose(f.release());
        EXPECT_EQ(slurp(path), std::vector<uint8_t>({'a', 'a', 'a', 'a', '\n', 'B', 'B', 'b', 'b', '\n', 'c',
                                                     'c', 'c', 'c', '\n'}));
    }
}

// ---- Short reads and failed writes ------------------------------------------------

TEST(KVTFileFailures, ShortReadsAtTheEnd) {
    fwtest::ScratchDir dir;
    spit(dir.file("d"), std::vector<uint8_t>{0x11, 0x22, 0x33});
    for (int32_t size : fwtest::buffer_sizes()) {
        FilePtr f(KVTFileOpen(size, dir.file("d").c_str(), KVTFILE_READ));
        ASSERT_NE(f, nullptr);
        uint8_t out[8] = {};
        EXPECT_EQ(KVTFileGetNB(f.get(), out, 0), 0u);
        // Only three bytes exist, so an eight-byte request returns 3.
        EXPECT_EQ(KVTFileGetNB(f.get(), out, 8), 3u);
        EXPECT_EQ(KVTFileGetNB(f.get(), out, 8), 0u);
        EXPECT_EQ(KVTFileAtEnd(f.get()), 1u);
        KVTFileSetPos(f.get(), 1);
        // From offset 1 only 0x22 and 0x33 remain; the two missing high bytes are zero, giving
        // 0x3322.
        EXPECT_EQ(KVTFileGet32(f.get()), 0x3322u);  // the missing bytes read as 0
        EXPECT_EQ(KVTFileAtEnd(f.get()), 1u);
        KVTFileSetPos(f.get(), 0);
        EXPECT_EQ(KVTFileGetBits(f.get(), 4), 0x1u);
        // With four bits already taken, each byte read is shifted half a byte: 0x21 joins the high
        // nibble of 0x11 with the low nibble of 0x22. Only 20 bits are left, which is two whole
        // bytes.
        EXPECT_EQ(KVTFileGet(f.get(), out, 8), 2u);
        EXPECT_EQ(out[0], 0x21);
        EXPECT_EQ(out[1], 0x32);
        EXPECT_EQ(KVTFileBitPos(f.get()), 4u);
        // The four bits left are the high nibble of 0x33; the other eight read as zero.
        EXPECT_EQ(KVTFileGetBits(f.get(), 12), 0x3u);  // 4 bits left, then the end
        EXPECT_EQ(KVTFileAtEnd(f.get()), 1u);
        EXPECT_EQ(KVTFileGetPos(f.get()), 3u);
    }
}

TEST(KVTFileFailures, FullDiskIsReported) {
    // On Linux every write to /dev/full fails with a full-disk error, so writes can fail on
    // demand.
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    const uint8_t data[100] = {};
    for (int32_t size : {0, 16, 4096}) {
        FilePtr f(KVTFileOpen(size, "/dev/full", KVTFILE_READWRITE));
        ASSERT_NE(f, nullptr);
        const uint32_t accepted = KVTFilePutNB(f.get(), data, 10);
        // With size 0 the write is tried at once and fails; a buffer of 16 or more holds the ten
        // bytes for now.
        EXPECT_EQ(accepted, size >= 10 ? 10u : 0u) << size;  // a buffer takes them for now
        // A 16-byte buffer cannot take 100 more bytes, so the failing write happens now; only the
        // 4096-byte buffer holds all 110.
        EXPECT_EQ(KVTFilePutNB(f.get(), data, 100), size >= 110 ? 100u : 0u) << size;
        EXPECT_EQ(KVTFilePut(f.get(), data, 3), size >= 3 ? 3u : 0u) << size;
        // Any bytes still buffered fail on the way out, so the flush reports 0.
        EXPECT_EQ(KVTFileFlush(f.get(), 0), 0u);
        EXPECT_EQ(KVTFileClose(f.release()), 0u);
    }
    // A failure while bytes of an earlier call wait: only this call's lost
    // bytes are missing from its count.
    FilePtr f(KVTFileOpen(16, "/dev/full", KVTFILE_READWRITE));
    ASSERT_NE(f, nullptr);
    // Twelve bytes fit in the 16-byte buffer and are accepted.
    EXPECT_EQ(KVTFilePutNB(f.get(), data, 12), 12u);
    // The next ten bytes do not fit, so the buffer has to be written; that fails and none of these
    // ten are counted.
    EXPECT_EQ(KVTFilePutNB(f.get(), data, 10), 0u);
}

// ---- Names, times, erase and rename -------------------------------------------------

TEST(KVTFileNames, EraseAndRenameResults) {
    fwtest::ScratchDir dir;
    const std::string a = dir.file("a"), b = dir.file("b"), c = dir.file("c");
    spit(a, std::string("A"));
    spit(c, std::string("C"));
    // Erase returns 1 for a missing file, 2 for a directory or a null name, and 0 on success.
    EXPECT_EQ(KVTFileErase(b.c_str()), 1u);
    EXPECT_EQ(KVTFileErase(dir.path().c_str()), 2u);
    EXPECT_EQ(KVTFileErase(nullptr), 2u);
    // Rename takes the new name first: here c, which exists, would be the new name and b, which is
    // missing, the old one.
    EXPECT_EQ(KVTFileRename(c.c_str(), b.c_str()), 1u);  // old name missing
    EXPECT_EQ(KVTFileRename(c.c_str(), a.c_str()), 2u);  // never replaces
    EXPECT_EQ(slurp(c), std::vector<uint8_t>({'C'}));
    // The new name lies in a missing directory.
    EXPECT_EQ(KVTFileRename(dir.file("no/such/dir").c_str(), a.c_str()), 2u);
    // b is the new name and a the old one; after the rename a's byte is found under b.
    EXPECT_EQ(KVTFileRename(b.c_str(), a.c_str()), 0u);  // new name first
    EXPECT_FALSE(std::filesystem::exists(a));
    EXPECT_EQ(slurp(b), std::vector<uint8_t>({'A'}));
    EXPECT_EQ(KVTFileRename(nullptr, b.c_str()), 2u);
    EXPECT_EQ(KVTFileErase(b.c_str()), 0u);
    EXPECT_FALSE(std::filesystem::exists(b));
}

TEST(KVTFileTimes, StampTravelsFromFileToFile) {
    fwtest::ScratchDir dir;
    const std::string src = dir.file("src"), dst = dir.file("dst");
    spit(src, std::string("x"));
    // 2001-09-09 01:46:40 UTC, as 100-ns units since 1601 in their upper 32 bits.
    struct timespec when[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, src.c_str(), when, 0), 0);
    // Seconds times 10^7 gives 100-ns units, and the added constant is the well-known count of
    // such units from 1601 to 1970.
    const uint64_t units = (1000000000ull * 10000000ull) + 116444736000000000ull;
    FilePtr in(KVTFileOpen(0, src.c_str(), KVTFILE_READ));
    ASSERT_NE(in, nullptr);
    const uint32_t stamp = KVTFileGetTime(in.get());
    // Only the upper 32 bits of the 64-bit count are kept as the stamp.
    EXPECT_EQ(stamp, static_cast<uint32_t>(units >> 32));

    FilePtr out(KVTFileCreate(4096, dst.c_str()));
    ASSERT_NE(out, nullptr);
    KVTFilePutBits(out.get(), 0x3, 2);  // pending data goes out before the stamp
    // SetTime returns 1 on success.
    EXPECT_EQ(KVTFileSetTime(out.get(), stamp), 1u);
    EXPECT_EQ(KVTFileGetTime(out.get()), stamp);
    // The two bits were padded to one byte and written by SetTime before the close, so the byte is
    // already on the disk.
    EXPECT_EQ(std::filesystem::file_size(dst), 1u);
    KVTFileClose(out.release());
    struct stat st;
    ASSERT_EQ(::stat(dst.c_str(), &st), 0);
    // The stamp's lost lower 32 bits come back as zero, so the time set is the original rounded
    // down to a step of 2^32 units.
    const uint64_t set_units = static_cast<uint64_t>(stamp) << 32;
    const int64_t expect_sec = static_cast<int64_t>((set_units - 116444736000000000ull) / 10000000ull);
    EXPECT_EQ(st.st_mtim.tv_sec, expect_sec);
    // SetTime sets the access time too.
    EXPECT_EQ(st.st_atim.tv_sec, expect_sec);
    // 2^32 units of 100 ns are about 429.5 seconds, so the stamp can lag the original by at most
    // that much.
    EXPECT_LE(1000000000 - st.st_mtim.tv_sec, 430);  // within one stamp step
    EXPECT_EQ(slurp(dst), std::vector<uint8_t>({0x03}));
}

}  // namespace
