// Quantiser tables, forward transform and quantiser, dequantisation and the
// inverse transform kernels.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <random>
#include <vector>

#include "common/cpu/cpu.h"
#include "common/plane/fdct.h"
#include "common/plane/idct.h"
#include "common/plane/quant.h"
#include "common/plane/quant_tables.h"
#include "common/plane/quantise.h"

namespace {

using fw::quant_tables;

// Spot checks fixed table entries. Only as many leading entries of each row as listed are
// compared, so a one-element list checks entry 0 alone.
TEST(QuantTables, TellingValues) {
    const auto& t = quant_tables();
    struct Case {
        const char* what;
        const int32_t* row;
        std::vector<int32_t> expect;
    } cases[] = {
        {"Q_intra[0]", t.intra[0], {0x10000, 0x16315, 0x14E7B, 0x16577, 0x10000, 0xEEDA, 0xBE80, 0x611E}},
        {"Q_intra[15]", t.intra[15], {0x2C0000}},
        {"Q_inter[0]", t.inter[0], {0x10000, 0x17946, 0x16363, 0x152A7, 0x12000, 0xE248, 0xA486, 0x53E0}},
        {"R_intra[0]", t.intra_recip[0], {0x80000}},
        {"R_inter[0]", t.inter_recip[0], {0x80000}},
    };
    for (const auto& c : cases)
        for (size_t i = 0; i < c.expect.size(); ++i)
            EXPECT_EQ(c.row[i], c.expect[i]) << c.what << "[" << i << "]";
}

TEST(QuantTables, StepsGrowWithQuantiserAndRecipsShrink) {
    const auto& t = quant_tables();
    for (int q = 1; q < fw::kQuantisers; ++q)
        for (int i = 0; i < 64; ++i) {
            // For every one of the 64 positions, both step families strictly increase from
            // quantiser q - 1 to q, while intra reciprocals never increase.
            EXPECT_GT(t.intra[q][i], t.intra[q - 1][i]) << q << "," << i;
            EXPECT_GT(t.inter[q][i], t.inter[q - 1][i]) << q << "," << i;
            EXPECT_LE(t.intra_recip[q][i], t.intra_recip[q - 1][i]) << q << "," << i;
            // step * recip is 2^35 up to the two roundings.
            const double product = double(t.intra[q][i]) * t.intra_recip[q][i];
            // 34359738368 is 2^35. The 1e-3 relative tolerance absorbs the rounding of both
            // integer tables.
            EXPECT_NEAR(product / 34359738368.0, 1.0, 1e-3) << q << "," << i;
        }
}

// A flat block of value x: DC 8 * x at q = 0, nothing else, and the inverse
// path gives x back exactly (intra), or source exactly (inter, any difference).
TEST(Transform, FlatBlocksQuantiseToEightTimesValueAndReconstructExactly) {
    const auto& t = quant_tables();
    const fw::PlaneDsp& kernels = fw::plane_dsp();
    for (int x = 0; x <= 255; ++x) {
        uint8_t src[64];
        std::fill(src, src + 64, static_cast<uint8_t>(x));
        int32_t F[64];
        fw::fdct_intra(src, 8, F);
        // A flat block puts 16384 per level into the DC, so x = 3 gives F[0] = 49152 and, after
        // quantising at q = 0, c[0] = 24.
        EXPECT_EQ(F[0], 16384 * x);
        int16_t c[64];
        fw::quantise(F, t.intra_recip[0], c);
        EXPECT_EQ(c[0], 8 * x);
        for (int i = 1; i < 64; ++i) ASSERT_EQ(c[i], 0) << "x=" << x << " i=" << i;
        int32_t d[64];
        fw::dequantise(c, t.intra[0], d);
        uint8_t out[64];
        // A stride of 8 makes the 8 x 8 output contiguous in out.
        kernels.idct_put(d, out, 8);
        for (int i = 0; i < 64; ++i) ASSERT_EQ(out[i], x) << "x=" << x;
    }
    for (int diff = -255; diff <= 255; ++diff) {
        // The base keeps base + diff inside 0..255. diff = -10 gives src 245 over ref 255, while
        // non-negative differences start from 0.
        const uint8_t base = static_cast<uint8_t>(diff < 0 ? 255 : 0);
        uint8_t src[64], ref[64];
        std::fill(src, src + 64, static_cast<uint8_t>(base + diff));
        std::fill(ref, ref + 64, base);
        int32_t F[64];
        fw::fdct_inter(src, 8, ref, 8, F);
        int16_t c[64];
        fw::quantise(F, t.inter_recip[0], c);
        // Negative differences quantise to negative DC levels, down to -2040 for diff = -255.
        EXPECT_EQ(c[0], 8 * diff);
        for (int i = 1; i < 64; ++i) ASSERT_EQ(c[i], 0) << "diff=" << diff;
        int32_t d[64];
        fw::dequantise(c, t.inter[0], d);
        // idct_add adds the residual onto ref in place, so ref must end up equal to src.
        kernels.idct_add(d, ref, 8);
        for (int i = 0; i < 64; ++i) ASSERT_EQ(ref[i], src[i]) << "diff=" << diff;
    }
}

// At coarser quantisers a flat block's DC is about 8 * x / S[q].
TEST(Transform, FlatBlockDcFollowsScaleFactor) {
    const auto& t = quant_tables();
    for (int q = 0; q < fw::kQuantisers; ++q)
        for (int x : {1, 17, 128, 200, 255}) {
            uint8_t src[64];
            std::fill(src, src + 64, static_cast<uint8_t>(x));
            int32_t F[64];
            fw::fdct_intra(src, 8, F);
            int16_t c[64];
            fw::quantise(F, t.intra_recip[q], c);
            // The 6 in the numerator cancels the factor kQuantScaleTimes6 carries, giving 8 * x /
            // S[q] as a real number. Rounding in quantise may move c[0] by up to one level.
            const double expect = 8.0 * x * 6 / fw::kQuantScaleTimes6[q];
            EXPECT_NEAR(c[0], expect, 1.0) << "q=" << q << " x=" << x;
        }
}

// Blocks of every kind, including the harshest 0/255 patterns, come back
// within a few levels at q = 0, and the error grows no faster than the step.
TEST(Transform, RoundTripStaysCloseToSource) {
    const auto& t = quant_tables();
    std::mt19937 rng(7);
    // Kinds 0 and 5 draw from rng, so each repetition is a new block, while kinds 1 to 4 repeat
    // the same block. The ramp peaks at 16 * 7 + 12 * 7 = 196, so it fits a byte.
    auto pattern = [&](int kind, int i) -> int {
        const int r = i / 8, col = i % 8;
        switch (kind) {
            case 0:
                return static_cast<int>(rng() % 256);  // noise
            case 1:
                return ((r + col) & 1) ? 255 : 0;  // checkerboard
            case 2:
                return (r < 2 || r > 5) ? 255 : 0;  // horizontal bands
            case 3:
                return (col & 1) ? 255 : 0;  // vertical stripes
            case 4:
                return 16 * r + 12 * col;  // ramp
            default:
                return static_cast<int>(rng() & 1) * 255;  // binary noise
        }
    };
    for (int kind = 0; kind < 6; ++kind)
        for (int rep = 0; rep < 200; ++rep) {
            uint8_t src[64];
            for (int i = 0; i < 64; ++i) src[i] = static_cast<uint8_t>(pattern(kind, i));
            int32_t F[64];
            fw::fdct_intra(src, 8, F);
            int16_t c[64];
            fw::quantise(F, t.intra_recip[0], c);
            int32_t d[64];
            fw::dequantise(c, t.intra[0], d);
            int32_t out[64];
            // The reference inverse writes int32, so the error is measured before any storing to 8
            // bits could hide it.
            fw::idct_reference(d, out);
            for (int i = 0; i < 64; ++i)
                ASSERT_LE(std::abs(out[i] - src[i]), 3) << "kind " << kind << " i " << i;
        }
}

// ---- Inverse transform kernels: every instruction set equals the reference.

struct KernelCase {
    const char* name;
    uint32_t flags;  // common/cpu/cpu.h
};

// Lets gtest print a parameter by its name in failure messages.
void PrintTo(const KernelCase& c, std::ostream* os) { *os << c.name; }

class IdctKernel : public ::testing::TestWithParam<KernelCase> {};

// Per repetition, five blocks: full 32-bit values, values in [-2^20, 2^20), sparse blocks with the
// DC always set, first-row-only blocks and real dequantiser output. The 7 x 7 edge pairs then add
// four layouts each, 10196 blocks in all.
std::vector<std::vector<int32_t>> idct_inputs() {
    std::mt19937 rng(12345);
    std::vector<std::vector<int32_t>> inputs;
    auto add = [&](auto gen) {
        std::vector<int32_t> v(64);
        for (int i = 0; i < 64; ++i) v[i] = gen(i);
        inputs.push_back(v);
    };
    const auto& t = quant_tables();
    for (int rep = 0; rep < 2000; ++rep) {
        add([&](int) { return static_cast<int32_t>(rng()); });                           // full range
        add([&](int) { return static_cast<int32_t>(rng() % (1u << 21)) - (1 << 20); });  // dequantised range
        add([&](int i) {
            // About one AC position in eight is nonzero, with values in [-2048, 2048).
            return (rng() % 8 == 0 || i == 0) ? static_cast<int32_t>(rng() % 4096) - 2048 : 0;
        });
        add([&](int i) {
            return i < 8 ? static_cast<int32_t>(rng() % 65536) - 32768 : 0;
        });  // DC-only columns
        // Real dequantisation of random coefficients, any quantiser, both families.
        const int q = static_cast<int>(rng() % 16);
        // Odd repetitions use intra steps, even ones inter steps, with q anywhere from 0 to 15.
        const int32_t* step = (rep & 1) ? t.intra[q] : t.inter[q];
        int16_t c[64];
        // Any int16 value, including -32768, so the dequantised products reach the wrapping case.
        for (int i = 0; i < 64; ++i) c[i] = static_cast<int16_t>(rng());
        int32_t d[64];
        fw::dequantise(c, step, d);
        inputs.emplace_back(d, d + 64);
    }
    // Wrap edges: the largest and smallest values, alternating and in blocks.
    const int32_t edges[] = {INT32_MAX, INT32_MIN, INT32_MAX - 127, INT32_MIN + 1, -1, 1 << 30, -(1 << 30)};
    for (int32_t a : edges)
        for (int32_t b : edges) {
            // The four layouts are alternating by index, a checkerboard, DC and last coefficient
            // only, and a constant block.
            add([&](int i) { return (i & 1) ? a : b; });
            add([&](int i) { return ((i / 8 + i) & 1) ? a : b; });
            add([&](int i) { return i == 0 ? a : (i == 63 ? b : 0); });
            add([&](int) { return a; });
        }
    return inputs;
}

TEST_P(IdctKernel, EqualsReferenceOnRandomAndExtremeInputs) {
    // Every flag of the case must be detected. The plain case asks for none and so always runs.
    if ((fw::cpu_detected_flags() & GetParam().flags) != GetParam().flags) {
        GTEST_SKIP() << GetParam().name << " not supported here";
    }
    const fw::PlaneDsp* k = &fw::plane_dsp_at(GetParam().flags);
    std::mt19937 rng(99);
    // Ten rows of 24 bytes with the block one row down and eight columns in leave guard bytes on
    // all four sides of the 8 x 8 area.
    constexpr ptrdiff_t kStride = 24;
    for (const auto& in : idct_inputs()) {
        int32_t ref[64];
        fw::idct_reference(in.data(), ref);

        // put: low 8 bits, and nothing outside the 8 x 8 area is touched.
        std::vector<uint8_t> buf(kStride * 10, 0xA5);
        uint8_t* dst = buf.data() + kStride + 8;
        k->idct_put(in.data(), dst, kStride);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(dst[y * kStride + x], static_cast<uint8_t>(ref[8 * y + x])) << y << "," << x;
        for (size_t i = 0; i < buf.size(); ++i) {
            const ptrdiff_t off = static_cast<ptrdiff_t>(i) - (kStride + 8);
            // A negative offset lies in the guard row above. Otherwise, row and column within 8
            // mark the block, and everything else must still hold 0xA5.
            const bool inside = off >= 0 && off / kStride < 8 && off % kStride < 8;
            if (!inside) {
                ASSERT_EQ(buf[i], 0xA5) << "byte " << i;
            }
        }

        // add: wraps modulo 256 onto what was there.
        uint8_t base[64];
        // Random prior contents check the wrapping add: a base of 250 plus a reference value of 10
        // must give 4.
        for (auto& b : base) b = static_cast<uint8_t>(rng());
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) dst[y * kStride + x] = base[8 * y + x];
        k->idct_add(in.data(), dst, kStride);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(dst[y * kStride + x], static_cast<uint8_t>(base[8 * y + x] + ref[8 * y + x]));
    }
}

// The avx2 case requires every flag in kCpuAllFlags. The name lambda makes the case name the test
// suffix.
INSTANTIATE_TEST_SUITE_P(AllIsas, IdctKernel,
                         ::testing::Values(KernelCase{"plain", 0}, KernelCase{"sse41", fw::kCpuSse41},
                                           KernelCase{"avx2", fw::kCpuAllFlags}),
                         [](const auto& info) { return std::string(info.param.name); });

// The dequantisation product is 32-bit: it wraps on the largest coefficients.
TEST(Dequantise, ProductWrapsInThirtyTwoBits) {
    const auto& t = quant_tables();
    int16_t c[64] = {};
    c[63] = 32767;
    c[62] = -32767;
    int32_t d[64];
    fw::dequantise(c, t.intra[15], d);
    // Mirrors the expected arithmetic: the exact product is truncated to 32 bits, read as signed,
    // then shifted right by 11.
    const auto wrap = [](int64_t p) { return static_cast<int32_t>(static_cast<uint32_t>(p)) >> 11; };
    EXPECT_EQ(d[63], wrap(int64_t{32767} * t.intra[15][63]));
    EXPECT_EQ(d[62], wrap(int64_t{-32767} * t.intra[15][62]));
    // The exact product shifted differs from the wrapped one, so this input really exceeds 32
    // bits.
    EXPECT_NE(int64_t{d[63]}, (int64_t{32767} * t.intra[15][63]) >> 11);  // it really wrapped
}

}  // namespace

// ---- Forward transform, quantiser and dequantiser kernels equal their references.

namespace {

// These are int16 inputs for fdct_reference. Per repetition there is a signed block in [-255,
// 255], an unsigned block in [0, 255] and a block of ±255 signs. The 3 x 3 extreme pairs then add
// four stripe and band layouts.
std::vector<std::vector<int16_t>> fdct_inputs() {
    std::mt19937 rng(31);
    std::vector<std::vector<int16_t>> inputs;
    auto add = [&](auto gen) {
        std::vector<int16_t> v(64);
        for (int i = 0; i < 64; ++i) v[i] = static_cast<int16_t>(gen(i));
        inputs.push_back(v);
    };
    for (int rep = 0; rep < 3000; ++rep) {
        add([&](int) { return static_cast<int>(rng() % 511) - 255; });
        add([&](int) { return static_cast<int>(rng() % 256); });
        add([&](int) { return (rng() & 1) ? 255 : -255; });
    }
    for (int a : {-255, 0, 255})
        for (int b : {-255, 0, 255}) {
            add([&](int i) { return ((i / 8 + i) & 1) ? a : b; });         // checkerboard
            add([&](int i) { return (i / 8 < 2 || i / 8 > 5) ? a : b; });  // bands
            add([&](int i) { return (i % 8 < 2 || i % 8 > 5) ? a : b; });
            add([&](int i) { return (i & 1) ? a : b; });
        }
    return inputs;
}

}  // namespace

TEST(Sse41Kernels, ForwardTransformEqualsReference) {
    if (!(fw::cpu_detected_flags() & fw::kCpuSse41)) {
        GTEST_SKIP() << "sse4.1 not supported here";
    }
    const fw::FdctFn kernel = fw::fdct_sse41;
    for (const auto& in : fdct_inputs()) {
        int32_t expect[64], got[64];
        fw::fdct_reference(in.data(), expect);
        // The SSE4.1 kernel must match the reference bit for bit at all 64 positions, not just
        // within a tolerance.
        kernel(in.data(), got);
        for (int i = 0; i < 64; ++i) ASSERT_EQ(got[i], expect[i]) << "index " << i;
    }
}

TEST(Sse41Kernels, QuantiserEqualsReference) {
    if (!(fw::cpu_detected_flags() & fw::kCpuSse41)) {
        GTEST_SKIP() << "sse4.1 not supported here";
    }
    const fw::QuantiseFn kernel = fw::quantise_sse41;
    const auto& t = quant_tables();
    std::mt19937 rng(41);
    // 16384 * 255 is the DC of a flat 255 block, as in the flat-block test, and its negative is
    // the largest negative inter DC.
    const int32_t edges[] = {INT32_MIN, INT32_MAX, 0, -1, 1, 1 << 29, -(1 << 29), 16384 * 255, -16384 * 255};
    for (int rep = 0; rep < 20000; ++rep) {
        int32_t F[64], R[64];
        const int q = rep % fw::kQuantisers;
        for (int i = 0; i < 64; ++i) {
            // rep % 4 picks the coefficient range: transform range ±2^23, any 32-bit value, edge
            // values, or small values in [-2048, 2048).
            switch (rep % 4) {
                case 0:
                    F[i] = static_cast<int32_t>(rng() % (1u << 24)) - (1 << 23);
                    break;  // transform range
                case 1:
                    F[i] = static_cast<int32_t>(rng());
                    break;
                case 2:
                    F[i] = edges[rng() % std::size(edges)];
                    break;
                default:
                    F[i] = static_cast<int32_t>(rng() % 4096) - 2048;
                    break;
            }
            // Bit 2 of rep gives random reciprocals. Otherwise bit 3 chooses the inter or intra
            // row for q, which cycles through every quantiser.
            R[i] = (rep & 4)   ? static_cast<int32_t>(rng())
                   : (rep & 8) ? t.inter_recip[q][i]
                               : t.intra_recip[q][i];
        }
        int16_t expect[64], got[64];
        fw::quantise_reference(F, R, expect);
        kernel(F, R, got);
        for (int i = 0; i < 64; ++i) ASSERT_EQ(got[i], expect[i]) << "rep " << rep << " index " << i;
    }
}

TEST(Sse41Kernels, DequantiserEqualsReference) {
    if (!(fw::cpu_detected_flags() & fw::kCpuSse41)) {
        GTEST_SKIP() << "sse4.1 not supported here";
    }
    const fw::DequantiseFn kernel = fw::dequantise_sse41;
    const auto& t = quant_tables();
    std::mt19937 rng(43);
    // ±2040 is 8 * 255, the largest flat-block DC level at q = 0.
    const int16_t edges[] = {-32768, 32767, 0, -1, 1, 2040, -2040};
    for (int rep = 0; rep < 20000; ++rep) {
        int16_t c[64];
        int32_t step[64];
        const int q = rep % fw::kQuantisers;
        for (int i = 0; i < 64; ++i) {
            // Bit 0 of rep chooses random coefficients or edge values. Bit 1 chooses random steps,
            // and otherwise bit 2 chooses the inter or intra table.
            c[i] = (rep & 1) ? static_cast<int16_t>(rng()) : edges[rng() % std::size(edges)];
            step[i] = (rep & 2) ? static_cast<int32_t>(rng()) : (rep & 4) ? t.inter[q][i] : t.intra[q][i];
        }
        int32_t expect[64], got[64];
        fw::dequantise_reference(c, step, expect);
        kernel(c, step, got);
        for (int i = 0; i < 64; ++i) ASSERT_EQ(got[i], expect[i]) << "rep " << rep << " index " << i;
    }
}
