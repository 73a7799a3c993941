// Coefficient data and residue data in both directions.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/cpu/cpu.h"
#include "common/plane/bitreader.h"
#include "common/plane/bitwriter.h"
#include "common/plane/coeffs.h"
#include "common/plane/residue.h"
#include "common/plane/scan_tables.h"

namespace {

using fw::BitReader;
using fw::BitWriter;

// Bits as text, in the order they are written ("0110...").
std::string bit_text(const BitWriter& bw) {
    const auto bytes = bw.bytes();
    std::string s;
    for (uint64_t i = 0; i < bw.bit_count(); ++i) s += ((bytes[i / 8] >> (i % 8)) & 1) ? '1' : '0';
    return s;
}

// A field of n bits as text, least significant bit first.
std::string field(uint32_t v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += ((v >> i) & 1) ? '1' : '0';
    return s;
}

BitWriter from_text(const std::string& bits) {
    BitWriter bw;
    for (char c : bits) bw.put_bit(c == '1');
    return bw;
}

// ---- Coefficient data ---------------------------------------------------------

struct CoeffExample {
    const char* name;
    std::vector<std::pair<int, int>> values;  // (scan position, value)
    int quantiser;
    std::string bits;
};

// Hand-built streams that pin the walk: passes, the front/back list order,
// value layout and sign convention.
std::vector<CoeffExample> coeff_examples() {
    return {
        // No passes: only the plane count 0 and the quantiser.
        {"dc_only", {}, 9, field(0, 4) + field(9, 4)},
        // One pass at level 0: (4,0) (24,0) (44,0) are 0, (1,3) is 1 with sign 0.
        {"plus_one_at_1", {{1, 1}}, 3, field(1, 4) + "000" + "1" + "0" + "00" + field(3, 4)},
        {"minus_one_at_3", {{3, -1}}, 0, field(1, 4) + "000" + "00" + "1" + "1" + field(0, 4)},
        // -3 at scan 5, two passes. Level 1: (4,0) splits; singles 4 (later),
        // 5 (value: 1 low bit = 1, sign 1), 6, 7 (later); entry (8,1) is 0;
        // then (24,0) (44,0) (1,3) (2,3) (3,3) are 0. Level 0: the front now
        // holds (7,3) (6,3) (4,3), then (8,1) and the rest: nine 0 bits.
        {"minus_three_at_5",
         {{5, -3}},
         15,
         field(2, 4) + "1" + "1" + "0" + "1" + "1" + "1" + "1" + "0" + "00000" + std::string(9, '0') +
             field(15, 4)},
        // +1 at scan 20: (4,0) splits (singles 4..7 all later), (8,1) splits
        // into (8,2) with (12,2) (16,2) (20,2) appended; (8,2) then 0; (24,0)
        // (44,0) (1,3) (2,3) (3,3) are 0; then the appended (12,2) 0, (16,2) 0,
        // (20,2) splits: single 20 is the value (0, sign 0), 21..23 later.
        {"appended_entries_same_walk",
         {{20, 1}},
         1,
         field(1, 4) + "1" + "1111" + "1" + "0" + "00000" + "0" + "0" + "1" + "0" + "0" + "111" +
             field(1, 4)},
    };
}

TEST(CoefficientData, HandBuiltStreams) {
    for (const auto& ex : coeff_examples()) {
        SCOPED_TRACE(ex.name);
        int16_t coeffs[64] = {};
        for (auto [k, v] : ex.values) coeffs[fw::kScan[k]] = static_cast<int16_t>(v);

        BitWriter bw;
        ASSERT_TRUE(fw::encode_coefficients(bw, coeffs, ex.quantiser));
        EXPECT_EQ(bit_text(bw), ex.bits);
        EXPECT_EQ(fw::coefficient_bits(coeffs), ex.bits.size());

        const BitWriter in = from_text(ex.bits);
        const auto bytes = in.bytes();
        BitReader br(bytes);
        int16_t got[64];
        got[0] = 1234;  // the DC slot is left alone
        int q = -1;
        ASSERT_TRUE(fw::decode_coefficients(br, got, q));
        EXPECT_EQ(br.bit_position(), ex.bits.size());
        EXPECT_EQ(q, ex.quantiser);
        EXPECT_EQ(got[0], 1234);
        for (int i = 1; i < 64; ++i) EXPECT_EQ(got[i], coeffs[i]) << "index " << i;
    }
}

std::vector<std::vector<int16_t>> coefficient_sets() {
    std::mt19937 rng(2024);
    std::vector<std::vector<int16_t>> sets;
    auto add = [&](auto gen) {
        std::vector<int16_t> c(64);
        for (int i = 0; i < 64; ++i) c[i] = static_cast<int16_t>(gen(i));
        sets.push_back(c);
    };
    add([](int) { return 0; });
    add([](int) { return 1; });
    add([](int) { return -1; });
    add([](int) { return 32767; });
    add([](int) { return -32767; });
    add([](int i) { return i == 63 ? -32767 : 0; });
    add([](int i) { return (i & 1) ? 16384 : -16383; });
    for (int k = 1; k < 64; ++k) add([&](int i) { return i == fw::kScan[k] ? -(k * 37) : 0; });
    for (int rep = 0; rep < 3000; ++rep) {
        const int bits = 1 + static_cast<int>(rng() % 15);
        const int density = 1 + static_cast<int>(rng() % 8);
        add([&](int) {
            if (rng() % density) return 0;
            const int m = static_cast<int>(rng() % (1u << bits));
            return (rng() & 1) ? -m : m;
        });
    }
    return sets;
}

// Round trips of many coefficient sets written back to back in one stream,
// each with a different quantiser; the reader ends exactly where the writer did.
TEST(CoefficientData, RoundTripsBackToBack) {
    const auto sets = coefficient_sets();
    BitWriter bw;
    std::vector<uint64_t> ends;
    for (size_t s = 0; s < sets.size(); ++s) {
        const uint64_t before = bw.bit_count();
        ASSERT_TRUE(fw::encode_coefficients(bw, sets[s].data(), static_cast<int>(s % 16)));
        EXPECT_EQ(bw.bit_count() - before, fw::coefficient_bits(sets[s].data()));
        ends.push_back(bw.bit_count());
    }
    const auto bytes = bw.bytes();
    BitReader br(bytes);
    for (size_t s = 0; s < sets.size(); ++s) {
        int16_t got[64];
        int q = -1;
        ASSERT_TRUE(fw::decode_coefficients(br, got, q)) << "set " << s;
        EXPECT_EQ(q, static_cast<int>(s % 16));
        ASSERT_EQ(br.bit_position(), ends[s]) << "set " << s;
        for (int i = 1; i < 64; ++i) ASSERT_EQ(got[i], sets[s][i]) << "set " << s << " index " << i;
    }
}

TEST(CoefficientData, MostNegativeValueIsRefused) {
    int16_t coeffs[64] = {};
    coeffs[10] = -32768;
    BitWriter bw;
    EXPECT_FALSE(fw::encode_coefficients(bw, coeffs, 0));
    EXPECT_EQ(bw.bit_count(), 0u);
    EXPECT_EQ(fw::coefficient_bits(coeffs), 0u);
}

// Every bit count kernel agrees with the plain reference, which agrees with
// the writer; the DC never counts, even at its extremes, and -32768 anywhere
// else makes the block uncodable.
TEST(CoefficientData, BitCountKernelsMatchReference) {
    auto sets = coefficient_sets();
    for (int16_t dc : {int16_t{-32768}, int16_t{32767}, int16_t{-1}}) {
        std::vector<int16_t> c(64, 0);
        c[0] = dc;
        sets.push_back(c);
        c[fw::kScan[63]] = 3;
        sets.push_back(c);
    }
    for (int k = 1; k < 64; k += 5) {
        std::vector<int16_t> c(64, 1);
        c[fw::kScan[k]] = -32768;
        sets.push_back(c);
    }
    std::vector<std::pair<const char*, fw::CoefficientBitsFn>> kernels = {
        {"dispatched", fw::coefficient_bits}};
    if (fw::cpu_detected_flags() & fw::kCpuSse41) kernels.emplace_back("sse4.1", fw::coefficient_bits_sse41);
    for (size_t s = 0; s < sets.size(); ++s) {
        const uint32_t want = fw::coefficient_bits_reference(sets[s].data());
        BitWriter bw;
        const bool coded = fw::encode_coefficients(bw, sets[s].data(), 0);
        ASSERT_EQ(want, coded ? bw.bit_count() : 0u) << "set " << s;
        for (const auto& [name, kernel] : kernels)
            ASSERT_EQ(kernel(sets[s].data()), want) << name << " set " << s;
    }
}

// Every cut of a valid stream is reported, never read past.
TEST(CoefficientData, TruncatedStreamsFail) {
    const auto sets = coefficient_sets();
    for (size_t s = 0; s < sets.size(); s += 97) {
        BitWriter bw;
        ASSERT_TRUE(fw::encode_coefficients(bw, sets[s].data(), 5));
        bw.align();
        const auto full = bw.bytes();
        const uint64_t need = fw::coefficient_bits(sets[s].data());
        for (size_t len = 0; len * 8 < need; ++len) {
            BitReader br(std::span<const uint8_t>(full.data(), len));
            int16_t got[64];
            int q;
            EXPECT_FALSE(fw::decode_coefficients(br, got, q)) << "set " << s << " cut at " << len;
        }
    }
}

// ---- Residue data -------------------------------------------------------------

// +5 at block index 0 (scan 0), nothing else: e = 2. Mask 4: (4,0) (24,0)
// (44,0) are 0, (0,2) splits: position 0 is found (0, sign 0: operation 1),
// 1..3 later. Mask 2: refinement of 0 is 0 (not an operation), then six 0
// bits over (3,3) (2,3) (1,3) (4,0) (24,0) (44,0). Mask 1: refinement 1
// (operation 2), then the six 0 bits again.
const std::string kFiveFull = field(2, 3) + "000" + "1" + "0" + "0" + "111" + "0" + "000000" + "1" + "000000";

TEST(ResidueData, HandBuiltStreamStopsAfterMPlusOneOperations) {
    int16_t diff[64] = {};
    diff[0] = 5;
    struct Case {
        int m;
        std::string bits;
        int value;
    } cases[] = {
        {0, kFiveFull.substr(0, 9), 4},   // ends right after the sign bit
        {1, kFiveFull.substr(0, 20), 5},  // ends right after the refinement bit
        {127, kFiveFull, 5},              // all passes, fewer operations than allowed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m);
        BitWriter bw;
        ASSERT_TRUE(fw::encode_residue(bw, diff, c.m));
        EXPECT_EQ(bit_text(bw), c.bits);

        // The next block's bits start right after: append a marker and read it.
        BitWriter in = from_text(c.bits);
        in.put(0x2D, 7);
        const auto bytes = in.bytes();
        BitReader br(bytes);
        int16_t got[64];
        ASSERT_TRUE(fw::decode_residue(br, c.m, got));
        EXPECT_EQ(got[0], c.value);
        for (int i = 1; i < 64; ++i) EXPECT_EQ(got[i], 0);
        EXPECT_EQ(br.read(7), 0x2Du);
    }
}

TEST(ResidueData, AllZeroBlock) {
    int16_t zero[64] = {};
    fw::ResidueOp ops[fw::kMaxResidueOps];
    uint32_t total = 0;
    EXPECT_EQ(fw::trace_residue(zero, ops, total), 0);
    EXPECT_EQ(total, 7u);  // e = 0, then the four top entries are 0
    BitWriter bw;
    ASSERT_TRUE(fw::encode_residue(bw, zero, 0));
    EXPECT_EQ(bit_text(bw), "0000000");
}

TEST(ResidueData, OutOfRangeDifferenceIsRefused) {
    int16_t diff[64] = {};
    diff[9] = 256;
    BitWriter bw;
    EXPECT_FALSE(fw::encode_residue(bw, diff, 3));
    EXPECT_EQ(bw.bit_count(), 0u);
    fw::ResidueOp ops[fw::kMaxResidueOps];
    uint32_t total;
    EXPECT_EQ(fw::trace_residue(diff, ops, total), -1);
}

std::vector<std::vector<int16_t>> difference_sets() {
    std::mt19937 rng(77);
    std::vector<std::vector<int16_t>> sets;
    auto add = [&](auto gen) {
        std::vector<int16_t> d(64);
        for (int i = 0; i < 64; ++i) d[i] = static_cast<int16_t>(gen(i));
        sets.push_back(d);
    };
    add([](int) { return 255; });
    add([](int) { return -255; });
    add([](int i) { return (i & 1) ? 255 : -255; });
    add([](int i) { return i - 32; });
    add([](int i) { return i == 63 ? 1 : 0; });
    for (int rep = 0; rep < 400; ++rep) {
        const int top = static_cast<int>(rng() % 256) + 1;
        const int density = 1 + static_cast<int>(rng() % 6);
        add([&](int) {
            if (rng() % density) return 0;
            const int m = static_cast<int>(rng() % top);
            return (rng() & 1) ? -m : m;
        });
    }
    return sets;
}

// For every operation count m: the writer's cut, the trace and the reader
// agree on the bits and on the partial reconstruction, and the reader stops
// exactly where the writer did (cut in the middle of a pass included).
TEST(ResidueData, EveryCutAgreesWithTraceAndReader) {
    for (const auto& diff : difference_sets()) {
        fw::ResidueOp ops[fw::kMaxResidueOps];
        uint32_t total = 0;
        const int count = fw::trace_residue(diff.data(), ops, total);
        ASSERT_GE(count, 0);
        int16_t partial[64] = {};
        for (int m = 0; m < 128; ++m) {
            if (m < count) partial[ops[m].index] = ops[m].value;
            const uint32_t expect_bits = m < count ? ops[m].end_bit : total;

            BitWriter bw;
            ASSERT_TRUE(fw::encode_residue(bw, diff.data(), m));
            ASSERT_EQ(bw.bit_count(), expect_bits) << "m " << m;
            bw.put(0x5A5, 11);
            const auto bytes = bw.bytes();
            BitReader br(bytes);
            int16_t got[64];
            ASSERT_TRUE(fw::decode_residue(br, m, got));
            ASSERT_EQ(br.bit_position(), expect_bits) << "m " << m;
            for (int i = 0; i < 64; ++i) ASSERT_EQ(got[i], partial[i]) << "m " << m << " index " << i;
            ASSERT_EQ(br.read(11), 0x5A5u);
            if (m >= count) break;
        }
        // With every operation the reconstruction is exact.
        if (count > 0) {
            int16_t full[64] = {};
            for (int k = 0; k < count; ++k) full[ops[k].index] = ops[k].value;
            for (int i = 0; i < 64; ++i) ASSERT_EQ(full[i], diff[i]);
        }
    }
}

// Hostile streams: any bits, any m, never out of range and never past the end
// unnoticed.
TEST(ResidueAndCoefficientData, RandomStreamsStayInBounds) {
    std::mt19937 rng(5);
    for (int rep = 0; rep < 3000; ++rep) {
        std::vector<uint8_t> data(rng() % 64);
        for (auto& b : data) b = static_cast<uint8_t>(rng());
        BitReader br(data);
        int16_t v[64];
        const bool ok = fw::decode_residue(br, static_cast<int>(rng() % 128), v);
        for (int16_t x : v) ASSERT_LE(std::abs(x), 255);
        EXPECT_EQ(ok, !br.overrun());
        BitReader br2(data);
        int q = 0;
        const bool ok2 = fw::decode_coefficients(br2, v, q);
        EXPECT_EQ(ok2, !br2.overrun());
        EXPECT_TRUE(q >= 0 && q < 16);
    }
}

}  // namespace
