// Bit reader and writer: field order within words, byte order, reading past the
// end of the data, and the writer's splicing helpers.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "common/plane/bitreader.h"
#include "common/plane/bitwriter.h"

namespace {

using fw::BitReader;
using fw::BitWriter;

// Trace: bits 0..3 are 1 | 5<<1 = 0xB, 0xABC<<4 makes the low half 0xABCB, and 0xFFFF<<16 fills
// the top, giving bytes CB AB FF FF.
TEST(BitIo, FieldsArePackedLsbFirstIntoLittleEndianWords) {
    BitWriter w;
    w.put(1, 1);            // bit 0
    w.put(0x5, 3);          // bits 1..3 = 101
    w.put(0xABC, 12);       // bits 4..15
    w.put(0xFFFF, 16);      // bits 16..31
    w.put(0x12345678, 32);  // second word
    ASSERT_EQ(w.words().size(), 2u);
    EXPECT_EQ(w.words()[0], 0xFFFFABCBu);
    EXPECT_EQ(w.words()[1], 0x12345678u);
    const std::vector<uint8_t> expect = {0xCB, 0xAB, 0xFF, 0xFF, 0x78, 0x56, 0x34, 0x12};
    EXPECT_EQ(w.bytes(), expect);

    BitReader r(expect);
    EXPECT_EQ(r.read_bit(), 1u);
    EXPECT_EQ(r.read(3), 5u);
    EXPECT_EQ(r.read(12), 0xABCu);
    EXPECT_EQ(r.read(16), 0xFFFFu);
    EXPECT_EQ(r.read(32), 0x12345678u);
    EXPECT_FALSE(r.overrun());
    EXPECT_EQ(r.bytes_used(), 8u);
}

TEST(BitIo, RandomFieldsRoundTrip) {
    std::mt19937 rng(7);
    struct Field {
        uint32_t v;
        int n;
    };
    std::vector<Field> fields;
    BitWriter w;
    for (int i = 0; i < 5000; ++i) {
        const int n = static_cast<int>(rng() % 33);
        // Values are masked to n bits; n==32 is special-cased because a 32-bit shift is undefined.
        const uint32_t v = n == 32 ? rng() : rng() & ((1u << n) - 1);
        fields.push_back({v, n});
        // Garbage above bit n checks that put masks its input; n=0 writes nothing.
        w.put(v | (n < 32 ? ~0u << n : 0u), n);  // bits above n must be ignored
    }
    const uint64_t total = w.bit_count();
    w.align();
    const auto bytes = w.bytes();
    EXPECT_EQ(bytes.size() % 4, 0u);
    // align pads to a whole 32-bit word: 33 bits become 64 bits, that is 8 bytes.
    EXPECT_EQ(bytes.size(), (total + 31) / 32 * 4);

    BitReader r(bytes);
    for (const Field& f : fields) {
        // peek is checked only for widths 1..20, and before the read, so it must not move the
        // position.
        if (f.n > 0 && f.n <= 20) {
            EXPECT_EQ(r.peek(f.n), f.v);
        }
        ASSERT_EQ(r.read(f.n), f.v);
    }
    EXPECT_EQ(r.bit_position(), total);
    EXPECT_FALSE(r.overrun());
    EXPECT_EQ(r.bytes_used(), bytes.size());
}

TEST(BitIo, ReadingPastTheEndGivesZerosAndSetsOverrun) {
    struct Case {
        std::vector<uint8_t> data;
        int first;  // bits read before the end is reached
        uint32_t expect_first;
    };
    // The first 32 bits of the 5-byte case fill one whole word; the fifth byte alone makes a short
    // final word.
    const Case cases[] = {
        {{}, 0, 0},
        {{0xFF, 0xFF, 0xFF, 0xFF}, 32, 0xFFFFFFFFu},
        {{0xFF, 0x01}, 16, 0x01FFu},  // a short final word reads as zero padded
        {{0x01, 0x02, 0x03, 0x04, 0x05}, 32, 0x04030201u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data.size());
        BitReader r(c.data);
        EXPECT_EQ(r.read(c.first), c.expect_first);
        EXPECT_FALSE(r.overrun());
        // Consuming exactly the remaining bits must not overrun; only the read after them does.
        const uint64_t left = c.data.size() * 8 - static_cast<uint64_t>(c.first);
        for (uint64_t i = 0; i < left; ++i) r.read_bit();
        EXPECT_FALSE(r.overrun());
        // Reads past the end return 0.
        for (int i = 0; i < 100; ++i) EXPECT_EQ(r.read(32), 0u);
        EXPECT_TRUE(r.overrun());
    }
}

TEST(BitIo, PeekAndSkipDoNotConsumeBeyondWhatIsSkipped) {
    const std::vector<uint8_t> data = {0xA5, 0x00, 0x00, 0x00};
    BitReader r(data);
    // 0xA5 is 10100101; the low 7 bits give 0x25, and after skipping 3, bits 3..7 give 0x14.
    EXPECT_EQ(r.peek(7), 0x25u);
    EXPECT_EQ(r.bit_position(), 0u);
    r.skip(3);
    EXPECT_EQ(r.bit_position(), 3u);
    EXPECT_EQ(r.read(5), 0x14u);
    // Peeking over the end is harmless; only consuming there is an overrun.
    r.read(24);
    EXPECT_EQ(r.peek(16), 0u);
    EXPECT_FALSE(r.overrun());
    r.skip(1);
    EXPECT_TRUE(r.overrun());
}

TEST(BitIo, AppendAndTruncateKeepTheBitSequence) {
    BitWriter a, b;
    a.put(0x3, 2);
    for (int i = 0; i < 40; ++i) b.put(static_cast<uint32_t>(i), 7);
    // b's 280 bits follow a's 2 bits with no alignment between them.
    a.append(b);
    EXPECT_EQ(a.bit_count(), 2u + 280u);
    a.align();
    const auto bytes = a.bytes();
    BitReader r(bytes);
    EXPECT_EQ(r.read(2), 3u);
    for (int i = 0; i < 40; ++i) ASSERT_EQ(r.read(7), static_cast<uint32_t>(i));

    // Cuts fall inside, on and across 32-bit word boundaries; new bits must start right after the
    // cut, so 5 zeros follow exactly cut ones.
    for (uint64_t cut : {0u, 1u, 31u, 32u, 33u, 100u}) {
        SCOPED_TRACE(cut);
        BitWriter t;
        for (int i = 0; i < 10; ++i) t.put(0xFFFFFFFFu, 32);
        t.truncate(cut);
        EXPECT_EQ(t.bit_count(), cut);
        t.put(0, 5);
        t.align();
        const auto tb = t.bytes();
        BitReader tr(tb);
        for (uint64_t i = 0; i < cut; ++i) ASSERT_EQ(tr.read_bit(), 1u);
        EXPECT_EQ(tr.read(5), 0u);
    }
}

}  // namespace
