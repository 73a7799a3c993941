// KVTFile bit stream: fields written and read across buffer and word edges at
// odd bit positions, the bit rules at direction changes, and buffered files
// agreeing with an unbuffered one on random operation sequences.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/support/test_env.h"
#include "tests/util/kvt_file_helpers.h"

using fwtest::FilePtr;
using fwtest::slurp;
using fwtest::spit;

namespace {

// Reference bit stream: fields packed least significant bit first, one bit at
// a time, the plainest way there is.
struct BitStream {
    // Holds the packed stream, one byte per started group of eight bits. `bits` is the count of
    // bits put so far, so `bits / 8` and `bits % 8` are the byte and bit position a KVTFile should
    // report after the same writes.
    std::vector<uint8_t> bytes;
    uint64_t bits = 0;

    // Appends the low n bits of value, bit i of value going to stream bit `bits`. A fresh zero
    // byte is pushed at each byte boundary, so a last partial byte is zero padded. Example:
    // put(1,1), put(2,2), put(31,5) fill bits 0, 1..2 and 3..7 and give one byte
    // 1+4+8+16+32+64+128 = 253. n must stay at most 32, since shifting a 32-bit value by 32 or
    // more is undefined.
    void put(uint32_t value, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i, ++bits) {
            if (bits % 8 == 0) bytes.push_back(0);
            if ((value >> i) & 1) bytes.back() |= static_cast<uint8_t>(1u << (bits % 8));
        }
    }
    // Gathers n bits starting at stream bit `at`, least significant first. Bits past the end of
    // `bytes` read as 0, so a read running off the end yields zero padding rather than failing.
    uint32_t get(uint64_t at, uint32_t n) const {
        uint32_t v = 0;
        for (uint32_t i = 0; i < n; ++i) {
            const uint64_t bit = at + i;
            if (bit / 8 < bytes.size() && ((bytes[bit / 8] >> (bit % 8)) & 1)) v |= 1u << i;
        }
        return v;
    }
};

// The number of bits a KVTFile is expected to move for a requested count: 0 stays 0 and anything
// else wraps into 1..32. Examples: 33 gives 32 % 32 + 1 = 1, 40 gives 39 % 32 + 1 = 8, 64 gives
// 32, and 0xFFFFFFFF gives 0xFFFFFFFE % 32 + 1 = 30 + 1 = 31.
uint32_t effective(uint32_t count) { return count == 0 ? 0 : ((count - 1) % 32) + 1; }

TEST(KVTFileBits, PackedLeastSignificantBitFirst) {
    fwtest::ScratchDir dir;
    const std::string path = dir.file("b");
    for (int32_t size : fwtest::buffer_sizes()) {
        FilePtr f(KVTFileCreate(size, path.c_str()));
        ASSERT_NE(f, nullptr);
        KVTFilePutBits(f.get(), 1, 1);
        KVTFilePutBits(f.get(), 2, 2);
        // 31 fills bits 3..7, completing byte 0 as 253 (see BitStream::put); the next 3 bits start
        // byte 1.
        KVTFilePutBits(f.get(), 31, 5);
        KVTFilePutBits(f.get(), 0xFFFFFFF5, 3);  // only the low 3 bits count
        KVTFileClose(f.release());
        // 0xFFFFFFF5 keeps its low bits 101, so byte 1 is 5, with its upper five bits padded with
        // zeros at close.
        EXPECT_EQ(slurp(path), std::vector<uint8_t>({253, 5})) << size;

        f.reset(KVTFileOpen(size, path.c_str(), KVTFILE_READ));
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(KVTFileGetBits(f.get(), 1), 1u);
        EXPECT_EQ(KVTFileGetBits(f.get(), 2), 2u);
        EXPECT_EQ(KVTFileGetBits(f.get(), 5), 31u);
        // Asks for a full byte where only 3 bits were written; the 5 padding bits are zero, so the
        // value is still 5.
        EXPECT_EQ(KVTFileGetBits(f.get(), 8), 5u);
    }
}

// The three bits are only waiting: the byte position stays 0 with bit position 3 until close
// writes them out as 0x07, zero padded.
TEST(KVTFileBits, ThreeBitsMakeOneByte) {
    fwtest::ScratchDir dir;
    const std::string path = dir.file("b");
    for (int32_t size : {0, 4096}) {
        FilePtr f(KVTFileCreate(size, path.c_str()));
        ASSERT_NE(f, nullptr);
        KVTFilePutBits(f.get(), 0xFF, 3);
        EXPECT_EQ(KVTFileGetPos(f.get()), 0u);
        EXPECT_EQ(KVTFileBitPos(f.get()), 3u);
        KVTFileClose(f.release());
        EXPECT_EQ(slurp(path), std::vector<uint8_t>({0x07}));
    }
}

// Counts are taken modulo 32 (33 acts as 1, 40 as 8); 0 does nothing.
TEST(KVTFileBits, CountRule) {
    fwtest::ScratchDir dir;
    const std::string path = dir.file("b");
    // 16 bytes give 128 bits, more than the 105 the cases below consume (0+1+8+32+1+31+32).
    const auto data = fwtest::random_bytes(16, 11);
    spit(path, data);
    BitStream ref;
    ref.bytes = data;
    struct Case {
        uint32_t count;
        uint32_t bits;
    } cases[] = {{0, 0}, {33, 1}, {40, 8}, {64, 32}, {65, 1}, {0xFFFFFFFF, 31}, {32, 32}};
    // A 7-byte buffer makes the 105-bit walk cross several buffer edges at odd bit offsets.
    FilePtr f(KVTFileOpen(7, path.c_str(), KVTFILE_READ));
    ASSERT_NE(f, nullptr);
    uint64_t at = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(KVTFileGetBits(f.get(), c.count), ref.get(at, c.bits)) << c.count;
        at += c.bits;
        // After each read the position must follow the running bit total. For example, after the
        // rows 0, 33 and 40 the total is 9 bits, which is byte 1, bit 1.
        EXPECT_EQ(KVTFileGetPos(f.get()), at / 8) << c.count;
        EXPECT_EQ(KVTFileBitPos(f.get()), at % 8) << c.count;
    }
    const std::string out = dir.file("w");
    f.reset(KVTFileCreate(7, out.c_str()));
    ASSERT_NE(f, nullptr);
    BitStream expect;
    for (const auto& c : cases) {
        // The same counts on the writing side, with the reference built from the wrapped bit
        // counts, so PutBits must follow the same count rule as GetBits. The 105 bits close as 14
        // bytes, the last one padded.
        KVTFilePutBits(f.get(), 0xA5C3E187u, c.count);
        expect.put(0xA5C3E187u, c.bits);
    }
    KVTFileClose(f.release());
    EXPECT_EQ(slurp(out), expect.bytes);
}

// Random fields written with every writing call, then read back with a split
// of counts that has nothing to do with how they were written.
TEST(KVTFileBits, RoundTripAcrossBufferAndWordEdges) {
    fwtest::ScratchDir dir;
    const std::string path = dir.file("r");
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        std::mt19937 rng(seed);
        BitStream ref;
        struct Write {
            int kind;
            uint32_t value, count;
            std::vector<uint8_t> bytes;
        };
        std::vector<Write> writes;
        for (int i = 0; i < 600; ++i) {
            // Kinds 0..5: count reaches 40 so PutBits also gets wrapped counts. Kind 4 gets a byte
            // run, and kind 5 keeps an empty vector, so it exercises a zero-length Put.
            Write w{static_cast<int>(rng() % 6),
                    static_cast<uint32_t>(rng()),
                    static_cast<uint32_t>(rng() % 41),
                    {}};
            if (w.kind == 4) w.bytes = fwtest::random_bytes(rng() % 40, seed * 1000 + i);
            writes.push_back(w);
            switch (w.kind) {
                case 0:
                    ref.put(w.value, effective(w.count));
                    break;
                case 1:
                    // Put8 and Put16 are expected to pack only the low 8 or 16 bits into the bit
                    // stream at the current bit offset, least significant first like PutBits.
                    ref.put(w.value & 0xFF, 8);
                    break;
                case 2:
                    ref.put(w.value & 0xFFFF, 16);
                    break;
                case 3:
                    ref.put(w.value, 32);
                    break;
                default:
                    for (uint8_t b : w.bytes) ref.put(b, 8);
            }
        }
        // The recorded write list is replayed unchanged for each buffer size, so every size must
        // produce the same file.
        for (int32_t size : fwtest::buffer_sizes()) {
            FilePtr f(KVTFileCreate(size, path.c_str()));
            ASSERT_NE(f, nullptr);
            for (const auto& w : writes) {
                switch (w.kind) {
                    case 0:
                        KVTFilePutBits(f.get(), w.value, w.count);
                        break;
                    case 1:
                        // Put8 is expected to hand back the full value passed, not just its low
                        // byte.
                        EXPECT_EQ(KVTFilePut8(f.get(), w.value), w.value);
                        break;
                    case 2:
                        KVTFilePut16(f.get(), w.value);
                        break;
                    case 3:
                        KVTFilePut32(f.get(), w.value);
                        break;
                    default:
                        EXPECT_EQ(KVTFilePut(f.get(), w.bytes.data(), static_cast<uint32_t>(w.bytes.size())),
                                  w.bytes.size());
                }
            }
            // Checked before close, while up to 7 bits can still be waiting.
            EXPECT_EQ(KVTFileGetPos(f.get()), ref.bits / 8);
            EXPECT_EQ(KVTFileBitPos(f.get()), ref.bits % 8);
            EXPECT_EQ(KVTFileClose(f.release()), 1u);
            // ASSERT stops this seed before reading back a file that is already wrong.
            ASSERT_EQ(slurp(path), ref.bytes) << "seed " << seed << " buffer " << size;

            f.reset(KVTFileOpen(size, path.c_str(), KVTFILE_READ));
            ASSERT_NE(f, nullptr);
            // The read split has its own generator, so read boundaries fall independently of where
            // the writes ended.
            std::mt19937 split(seed + 77);
            uint64_t at = 0;
            // The loop stops while more than 40 bits remain, so no single read (at most 40 bits,
            // via Get of 5 bytes) reaches the padded tail.
            while (at + 40 < ref.bits) {
                const uint32_t kind = split() % 6;
                // Kinds 0 and 1 both take GetBits, making it twice as likely. Counts stay in
                // 1..32, so the wrap rule is not involved here.
                if (kind <= 1) {
                    const uint32_t count = 1 + split() % 32;
                    ASSERT_EQ(KVTFileGetBits(f.get(), count), ref.get(at, count)) << at;
                    at += count;
                } else if (kind == 2) {
                    ASSERT_EQ(KVTFileGet8(f.get()), ref.get(at, 8)) << at;
                    at += 8;
                } else if (kind == 3) {
                    ASSERT_EQ(KVTFileGet16(f.get()), ref.get(at, 16)) << at;
                    at += 16;
                } else if (kind == 4) {
                    ASSERT_EQ(KVTFileGet32(f.get()), ref.get(at, 32)) << at;
                    at += 32;
                } else {
                    // n is 0..5, which fits the five slots. Each byte is compared with the next 8
                    // stream bits, so Get must read at the current bit offset, not at a byte
                    // boundary.
                    uint8_t got[5] = {};
                    const uint32_t n = split() % 6;
                    ASSERT_EQ(KVTFileGet(f.get(), got, n), n);
                    for (uint32_t i = 0; i < n; ++i, at += 8) ASSERT_EQ(got[i], ref.get(at, 8)) << at;
                }
                // Positions are checked after every read, so a drift is caught at the read that
                // causes it.
                ASSERT_EQ(KVTFileGetPos(f.get()), at / 8);
                ASSERT_EQ(KVTFileBitPos(f.get()), at % 8);
            }
        }
    }
}

TEST(KVTFileBits, ByteCallsAfterPartialBits) {
    fwtest::ScratchDir dir;
    const std::string path = dir.file("d");
    const std::vector<uint8_t> data = {0x3A, 0xC5, 0x7E, 0x81, 0x42};
    spit(path, data);
    BitStream ref;
    ref.bytes = data;
    for (int32_t size : fwtest::buffer_sizes()) {
        FilePtr f(KVTFileOpen(size, path.c_str(), KVTFILE_READ));
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(KVTFileGetBits(f.get(), 5), ref.get(0, 5));
        EXPECT_EQ(KVTFileGet8(f.get()), ref.get(5, 8));  // bits 5..12 of the stream
        // 5 + 8 = 13 bits read, which is byte 1 at bit 13 % 8 = 5.
        EXPECT_EQ(KVTFileBitPos(f.get()), 5u);
        uint8_t raw = 0;
        EXPECT_EQ(KVTFileGetNB(f.get(), &raw, 1), 1u);  // the byte after the current one
        EXPECT_EQ(raw, data[2]);
        EXPECT_EQ(KVTFileBitPos(f.get()), 5u);  // the bit state is left alone
        // The three bits finish byte 1 from the kept bit state, untouched by the GetNB read.
        EXPECT_EQ(KVTFileGetBits(f.get(), 3), ref.get(13, 3));
        // 3, not 16 / 8 = 2: the byte position also counts the byte GetNB took.
        EXPECT_EQ(KVTFileGetPos(f.get()), 3u);
        const uint64_t pos = KVTFileGetPos(f.get());
        // A count of 0 returns 0 and must not move anything.
        EXPECT_EQ(KVTFileGetBits(f.get(), 0), 0u);
        EXPECT_EQ(KVTFileGetPos(f.get()), pos);
        // Takes two bits of data[3], so ByteAlign has the rest of that byte to drop.
        KVTFileGetBits(f.get(), 2);
        KVTFileByteAlign(f.get());  // drops the rest of the current byte
        EXPECT_EQ(KVTFileGetPos(f.get()), 4u);
        EXPECT_EQ(KVTFileGet8(f.get()), data[4]);
    }
}

// Put joins the stream at bit offset 3, while PutNB writes whole bytes at the byte position and
// leaves the 3 waiting bits for later. Traced: 101 plus 0xFF plus 0x81 give reference bytes 0xFD,
// 0x0F and 0x04. The file is therefore FD 0F 'A' 'B' 04 99, with the waiting byte written by
// ByteAlign after "AB".
TEST(KVTFileBits, WritingWithWaitingBits) {
    fwtest::ScratchDir dir;
    const std::string path = dir.file("w");
    for (int32_t size : fwtest::buffer_sizes()) {
        FilePtr f(KVTFileCreate(size, path.c_str()));
        ASSERT_NE(f, nullptr);
        KVTFilePutBits(f.get(), 0x5, 3);
        const uint8_t bytes[2] = {0xFF, 0x81};
        EXPECT_EQ(KVTFilePut(f.get(), bytes, 2), 2u);   // merged into the stream
        EXPECT_EQ(KVTFilePutNB(f.get(), "AB", 2), 2u);  // at the byte position, bits still wait
        EXPECT_EQ(KVTFileBitPos(f.get()), 3u);
        KVTFileByteAlign(f.get());
        KVTFilePut8(f.get(), 0x99);
        KVTFileClose(f.release());
        BitStream ref;
        ref.put(0x5, 3);
        ref.put(0xFF, 8);
        ref.put(0x81, 8);
        std::vector<uint8_t> expect = {ref.bytes[0], ref.bytes[1], 'A', 'B', ref.bytes[2], 0x99};
        EXPECT_EQ(slurp(path), expect) << size;
    }
}

TEST(KVTFileBits, DirectionChangesWithoutSeeking) {
    fwtest::ScratchDir dir;
    const std::string path = dir.file("m");
    const auto data = fwtest::random_bytes(64, 5);
    for (int32_t size : fwtest::buffer_sizes()) {
        // Rewritten on each pass, since the previous buffer size changed bytes 10 and 12.
        spit(path, data);
        FilePtr f(KVTFileOpen(size, path.c_str(), KVTFILE_READWRITE));
        ASSERT_NE(f, nullptr);
        KVTFileSetPos(f.get(), 10);
        // The two bits still wait; the switch to reading must write them out as byte 10, zero
        // padded to 0x03, and carry on at byte 11.
        KVTFilePutBits(f.get(), 0x3, 2);  // padded to 0x03 when reading starts
        EXPECT_EQ(KVTFileGet8(f.get()), data[11]) << size;
        EXPECT_EQ(KVTFileGetPos(f.get()), 12u);
        KVTFileGetBits(f.get(), 4);  // half of byte 12
        KVTFilePut8(f.get(), 0xEE);  // overwrites the byte holding the next bit
        EXPECT_EQ(KVTFileBitPos(f.get()), 0u);
        EXPECT_EQ(KVTFileGetPos(f.get()), 13u);
        uint8_t next[2];
        EXPECT_EQ(KVTFileGet(f.get(), next, 2), 2u);
        EXPECT_EQ(next[0], data[13]);
        EXPECT_EQ(next[1], data[14]);
        KVTFileClose(f.release());
        auto expect = data;
        expect[10] = 0x03;
        expect[12] = 0xEE;
        EXPECT_EQ(slurp(path), expect) << size;
    }
}

// ---- Buffered against unbuffered ----------------------------------------------------
//
// The same random sequence of every operation runs on an unbuffered file and
// on buffered ones; every result, position and the final bytes must agree.

enum OpKind {
    // Each value except kOpKinds selects one case in run_ops; kOpKinds is the count used to draw a
    // kind.
    kPutBits,
    kGetBits,
    kPut8,
    kPut16,
    kPut32,
    kGet8,
    kGet16,
    kGet32,
    kPut,
    kPutNB,
    kGet,
    kGetNB,
    kSetPos,
    kSetSame,
    kByteAlign,
    kAlign,
    kFlush,
    kGetLine,
    kSize,
    kAtEnd,
    kOpKinds
};

// `a` and `b` are raw random words, read differently by each kind in run_ops; `data` is filled
// only for kPut and kPutNB.
struct Op {
    OpKind kind;
    uint32_t a;
    uint32_t b;
    std::vector<uint8_t> data;
};

std::vector<Op> random_ops(uint32_t seed, size_t count, uint64_t file_size) {
    std::mt19937 rng(seed);
    std::vector<Op> ops;
    for (size_t i = 0; i < count; ++i) {
        Op op{static_cast<OpKind>(rng() % kOpKinds),
              static_cast<uint32_t>(rng()),
              static_cast<uint32_t>(rng()),
              {}};
        if (op.kind == kPut || op.kind == kPutNB) {
            // One write in three gets up to 299 bytes, long enough to cross buffer edges; the rest
            // get up to 8. Bytes divisible by 17 become '\n' or '\r', so GetLine meets line ends
            // of both kinds.
            op.data = fwtest::random_bytes(rng() % 3 == 0 ? rng() % 300 : rng() % 9, seed * 7919 + i);
            // Some lines for GetLine to find.
            for (auto& b : op.data)
                if (b % 17 == 0) b = (b & 1) ? '\n' : '\r';
        }
        // Seek targets reach up to 119 bytes past the initial size, so some seeks land beyond the
        // end.
        if (op.kind == kSetPos) op.a = static_cast<uint32_t>(rng() % (file_size + 120));
        ops.push_back(std::move(op));
    }
    return ops;
}

// Records every result, and after each op the byte and bit position. Two runs agree only if both
// take the same path through all ops, and the first differing entry shows where.
std::vector<uint64_t> run_ops(KVTFile* f, const std::vector<Op>& ops) {
    std::vector<uint64_t> trace;
    // 400 bytes covers the largest read, n < 400.
    std::vector<uint8_t> got(400);
    char line[64];
    static const uint32_t alignments[] = {1, 2, 4, 16, 100};
    for (const auto& op : ops) {
        switch (op.kind) {
            case kPutBits:
                // op.b % 41 covers 0, the plain counts 1..32 and the wrapped counts 33..40.
                KVTFilePutBits(f, op.a, op.b % 41);
                break;
            case kGetBits:
                trace.push_back(KVTFileGetBits(f, op.b % 41));
                break;
            case kPut8:
                trace.push_back(KVTFilePut8(f, op.a));
                break;
            case kPut16:
                trace.push_back(KVTFilePut16(f, op.a));
                break;
            case kPut32:
                trace.push_back(KVTFilePut32(f, op.a));
                break;
            case kGet8:
                trace.push_back(KVTFileGet8(f));
                break;
            case kGet16:
                trace.push_back(KVTFileGet16(f));
                break;
            case kGet32:
                trace.push_back(KVTFileGet32(f));
                break;
            case kPut:
                trace.push_back(KVTFilePut(f, op.data.data(), static_cast<uint32_t>(op.data.size())));
                break;
            case kPutNB:
                trace.push_back(KVTFilePutNB(f, op.data.data(), static_cast<uint32_t>(op.data.size())));
                break;
            case kGet:
            case kGetNB: {
                const uint32_t n = op.b % 3 == 0 ? op.a % 400 : op.a % 9;
                // Cleared first, and only the r bytes reported are appended, so bytes beyond what
                // was read never enter the trace.
                std::fill(got.begin(), got.end(), 0);
                const uint32_t r =
                    op.kind == kGet ? KVTFileGet(f, got.data(), n) : KVTFileGetNB(f, got.data(), n);
                trace.push_back(r);
                trace.insert(trace.end(), got.begin(), got.begin() + r);
                break;
            }
            case kSetPos:
                trace.push_back(KVTFileSetPos(f, op.a));
                break;
            case kSetSame:
                // Seeking to the current byte position; any effect on waiting bits shows in the
                // bit position recorded after the op.
                trace.push_back(KVTFileSetPos(f, KVTFileGetPos(f)));
                break;
            case kByteAlign:
                KVTFileByteAlign(f);
                break;
            case kAlign:
                KVTFileAlign(f, alignments[op.a % 5]);
                break;
            case kFlush:
                trace.push_back(KVTFileFlush(f, 0));
                break;
            case kGetLine: {
                // The length limit runs from 0 to 63, including 0, and never exceeds the 64-byte
                // buffer.
                const std::string s = KVTFileGetLine(f, line, op.a % sizeof line);
                trace.push_back(s.size());
                trace.insert(trace.end(), s.begin(), s.end());
                break;
            }
            case kSize:
                trace.push_back(KVTFileSize(f));
                break;
            case kAtEnd:
                trace.push_back(KVTFileAtEnd(f));
                break;
            // Never drawn, since rng() % kOpKinds is always below kOpKinds.
            case kOpKinds:
                break;
        }
        trace.push_back(KVTFileGetPos(f));
        trace.push_back(KVTFileBitPos(f));
    }
    return trace;
}

TEST(KVTFileModel, BufferedAgreesWithUnbufferedByteForByte) {
    fwtest::ScratchDir dir;
    const auto initial = fwtest::random_bytes(300, 99);
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        // Every fourth seed starts with KVTFileCreate; the others edit the existing 300 bytes.
        const bool created = seed % 4 == 0;
        const auto ops = random_ops(seed, 500, initial.size());
        std::vector<uint64_t> want_trace;
        std::vector<uint8_t> want_bytes;
        // The size 0 run sets the expected trace and bytes, and later sizes are compared with it,
        // so buffer_sizes() must yield 0 before any other size.
        for (int32_t size : fwtest::buffer_sizes()) {
            // One file per buffer size, each reset to the same initial bytes.
            const std::string path = dir.file(std::to_string(size) + ".m");
            spit(path, initial);
            FilePtr f(created ? KVTFileCreate(size, path.c_str())
                              : KVTFileOpen(size, path.c_str(), KVTFILE_READWRITE));
            ASSERT_NE(f, nullptr);
            const auto trace = run_ops(f.get(), ops);
            EXPECT_EQ(KVTFileClose(f.release()), 1u);
            const auto bytes = slurp(path);
            if (size == 0) {
                want_trace = trace;
                want_bytes = bytes;
                continue;
            }
            // Lengths are compared first, so the element loop below stays in range.
            ASSERT_EQ(trace.size(), want_trace.size()) << "seed " << seed << " buffer " << size;
            for (size_t i = 0; i < trace.size(); ++i) {
                ASSERT_EQ(trace[i], want_trace[i]) << "seed " << seed << " buffer " << size << " at " << i;
            }
            ASSERT_EQ(bytes, want_bytes) << "seed " << seed << " buffer " << size;
        }
    }
}

}  // namespace
