// SIMD kernels of the block analysis against their plain references, on
// random and extreme inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "common/cpu/cpu.h"
#include "orvomake/analysis/pattern_kernels.h"
#include "orvomake/analysis/run_kernels.h"
#include "orvomake/analysis/sad.h"

namespace {

// Random samples, all-0, all-255 and alternating extremes.
std::vector<uint8_t> sample_buffer(int kind, size_t n, std::mt19937& rng) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) {
        switch (kind) {
            case 0:
                v[i] = static_cast<uint8_t>(rng());
                break;
            case 1:
                v[i] = 0;
                break;
            case 2:
                v[i] = 255;
                break;
            default:
                // (i + kind) % 2 sets the phase: kind 3 starts 255, 0, 255, ... and kind 4 starts
                // 0, 255, 0, ...; kinds 5 and 6 repeat those two phases.
                v[i] = (i + kind) % 2 ? 255 : 0;
                break;
        }
    }
    return v;
}

TEST(SadKernels, SimdMatchesReference) {
    // Null when the CPU lacks SSE4.1, so the test is skipped rather than failed; index 0 of
    // sad_kernels_at is the plain reference the SIMD results must equal.
    const fw::SadKernels* simd = fw::kernels_if_sse41(fw::sad_kernels_at);
    if (!simd) GTEST_SKIP() << "no SSE4.1";
    const fw::SadKernels& ref = fw::sad_kernels_at(0);
    std::mt19937 rng(7);
    for (int round = 0; round < 2000; ++round) {
        // round % 5 and (round / 5) % 5 pair every kind of a with every kind of b once in each run
        // of 25 rounds.
        const auto a = sample_buffer(round % 5, 24 * 16, rng);
        const auto b = sample_buffer((round / 5) % 5, 24 * 16, rng);
        // Strides of 8 to 23 put rows further apart than the 8 samples read; eight rows at stride
        // 23 end at byte 7 * 23 + 7 = 168, inside the 384-byte buffers.
        const ptrdiff_t sa = 8 + rng() % 16, sb = 8 + rng() % 16;
        // Limits run from 0 to 16320 = 64 * 255, the largest sum an 8 x 8 block can reach, plus
        // one no sum can pass, so both the early exit and the full sum are compared.
        const uint32_t limits[] = {
            0,     1,          static_cast<uint32_t>(rng() % 4000), static_cast<uint32_t>(rng() % 16320),
            16320, 0xFFFFFFFFu};
        for (uint32_t limit : limits)
            ASSERT_EQ(simd->sad8x8_limit(a.data(), sa, b.data(), sb, limit),
                      ref.sad8x8_limit(a.data(), sa, b.data(), sb, limit))
                << "round " << round << " limit " << limit;
        // Offsets 1, 3 and 5 move the pointers off the buffers' start, so the SIMD loads are also
        // compared away from the allocation's alignment.
        ASSERT_EQ(simd->sad64(a.data() + 1, b.data() + 3), ref.sad64(a.data() + 1, b.data() + 3));
        ASSERT_EQ(simd->sad_enlarged(a.data() + 5, b.data()), ref.sad_enlarged(a.data() + 5, b.data()));
    }
}

TEST(SadKernels, EarlyExitReturnsThePartialSumAfterTheRow) {
    // Rows differ by 10 per sample: row sums of 80. With limit 100 the sum
    // passes the limit after the second row.
    std::vector<uint8_t> a(64, 10), b(64, 0);
    // The list holds null when SSE4.1 is missing; that entry is passed over.
    for (const fw::SadKernels* k : {&fw::sad_kernels_at(0), fw::kernels_if_sse41(fw::sad_kernels_at)}) {
        if (!k) continue;
        // With limit 100 the sum after row one, 80, is not above it, but 160 after row two is, so
        // 160 comes back; with 640 the full sum 640 is returned; with 0 the first row's 80 already
        // passes.
        EXPECT_EQ(k->sad8x8_limit(a.data(), 8, b.data(), 8, 100), 160u) << k->name;
        EXPECT_EQ(k->sad8x8_limit(a.data(), 8, b.data(), 8, 640), 640u) << k->name;
        EXPECT_EQ(k->sad8x8_limit(a.data(), 8, b.data(), 8, 0), 80u) << k->name;
    }
}

TEST(PatternKernels, SimdMatchesReference) {
    const fw::PatternKernels* simd = fw::kernels_if_sse41(fw::pattern_kernels_at);
    if (!simd) GTEST_SKIP() << "no SSE4.1";
    const fw::PatternKernels& ref = fw::pattern_kernels_at(0);
    std::mt19937 rng(11);
    for (int round = 0; round < 3000; ++round) {
        const auto s = sample_buffer(round % 6, 64, rng);
        // A random pair, both orders of the extremes, equal colours, close colours and two zeros.
        const uint8_t colors[][2] = {{static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng())},
                                     {0, 255},
                                     {255, 0},
                                     {100, 100},
                                     {100, 102},
                                     {0, 0}};
        for (const auto& c : colors) {
            // Steps of 1 to 8 from 0 upwards; a split of 64 is tried only when the steps land on
            // it.
            for (uint32_t split = 0; split <= 64; split += 1 + rng() % 8)
                ASSERT_EQ(simd->split_cost(s.data(), split, c[0], c[1]),
                          ref.split_cost(s.data(), split, c[0], c[1]));
            uint8_t o1[64], o2[64];
            ASSERT_EQ(simd->two_color_map(s.data(), c[0], c[1], o1),
                      ref.two_color_map(s.data(), c[0], c[1], o2));
            for (int i = 0; i < 64; ++i) ASSERT_EQ(o1[i], o2[i]) << "sample " << i;
        }
    }
}

TEST(PatternKernels, TieGoesToTheSecondColor) {
    uint8_t block[64], out[64];
    for (int i = 0; i < 64; ++i) block[i] = static_cast<uint8_t>(10 + i % 3 * 5);  // 10, 15, 20
    for (const fw::PatternKernels* k :
         {&fw::pattern_kernels_at(0), fw::kernels_if_sse41(fw::pattern_kernels_at)}) {
        if (!k) continue;
        // 15 lies 5 from both colours and goes to 20, the second; i % 3 == 1 holds for 21 of the
        // 64 indices, so the error is 21 * 5 = 105.
        EXPECT_EQ(k->two_color_map(block, 10, 20, out), 21u * 5) << k->name;  // 21 samples of 15
        EXPECT_EQ(out[1], 20) << k->name;
        EXPECT_EQ(out[0], 10) << k->name;
    }
}

}  // namespace

namespace {

TEST(RunKernels, SimdMatchesReference) {
    const fw::RunKernels* simd = fw::kernels_if_sse41(fw::run_kernels_at);
    if (!simd) GTEST_SKIP() << "no SSE4.1";
    const fw::RunKernels& ref = fw::run_kernels_at(0);
    std::mt19937 rng(13);
    for (int round = 0; round < 5000; ++round) {
        auto v = sample_buffer(round % 7, 64, rng);
        // Kinds 5 and 6 are replaced by values 250..255 on even rounds and 247..252 on odd ones.
        if (round % 7 >= 5) {  // narrow ranges: many equal values and ties between patterns
            for (auto& x : v) x = static_cast<uint8_t>(250 + rng() % 6 - 3 * (round % 2));
        }
        ASSERT_EQ(simd->choose_pattern(v.data()), ref.choose_pattern(v.data())) << "round " << round;
        for (uint32_t n = 1; n <= 16; ++n) {
            // at below 48 keeps the up to 16 samples of a median inside the 64-byte buffer.
            const uint32_t at = rng() % 48;
            ASSERT_EQ(simd->median16(v.data() + at, n), ref.median16(v.data() + at, n))
                << "round " << round << " n " << n;
        }
    }
}

TEST(RunKernels, MedianEdgeValues) {
    struct Case {
        std::vector<uint8_t> v;
        uint8_t median;
    };
    // Even counts average the two middle values, rounding down: {0, 255, 255, 0} gives (0 + 255) /
    // 2 = 127, {255, 254} gives 254 and {3, 3, 3, 8, 8, 8} gives (3 + 8) / 2 = 5.
    const Case cases[] = {
        {{7}, 7},
        {{255, 254}, 254},
        {{0, 255, 255, 0}, 127},
        {{255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}, 255},
        {{9, 1, 5}, 5},
        {{3, 3, 3, 8, 8, 8}, 5},
        {{3, 3, 3, 3, 8, 8}, 3},
    };
    for (const fw::RunKernels* k : {&fw::run_kernels_at(0), fw::kernels_if_sse41(fw::run_kernels_at)}) {
        if (!k) continue;
        for (const Case& c : cases) {
            // The buffer is 16 bytes for every n, zero past the case's values, so a median that
            // counted those zeros would not match.
            uint8_t buf[16] = {};
            std::copy(c.v.begin(), c.v.end(), buf);
            EXPECT_EQ(k->median16(buf, static_cast<uint32_t>(c.v.size())), c.median)
                << k->name << " n " << c.v.size();
        }
    }
}

}  // namespace
