// The CPU module: level names and numbers as masks, the mask lowering every
// kernel family to the plain kernels, and FW_CPU_MASK taking effect at start.
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/cpu/cpu.h"
#include "common/plane/idct.h"
#include "common/plane/plane_dsp.h"
#include "kvtutil/reader/yuv_row.h"
#include "orvomake/analysis/pattern_kernels.h"
#include "orvomake/analysis/run_kernels.h"
#include "orvomake/analysis/sad.h"

namespace {

TEST(Cpu, ParsesLevelNamesAndNumbers) {
    struct Case {
        const char* text;
        bool ok;
        uint32_t mask;
    };
    // Naming a level sets the flags up to it: "avx2" and "all" both give every flag. Numbers may
    // be decimal or hex, 0xFF is cut down to kCpuAllFlags, and "3x" shows that trailing text is
    // refused.
    const Case cases[] = {
        {"plain", true, 0},
        {"c", true, 0},
        {"none", true, 0},
        {"sse41", true, fw::kCpuSse41},
        {"sse4.1", true, fw::kCpuSse41},
        {"avx2", true, fw::kCpuAllFlags},
        {"all", true, fw::kCpuAllFlags},
        {"0x3", true, fw::kCpuSse41 | fw::kCpuAvx2},
        {"1", true, fw::kCpuSse41},
        {"0xFF", true, fw::kCpuAllFlags},
        {"", false, 0},
        {"avx512", false, 0},
        {"3x", false, 0},
    };
    for (const Case& c : cases) {
        // Starting from a junk value shows that a successful parse overwrites the whole mask.
        uint32_t mask = 12345;
        EXPECT_EQ(fw::cpu_parse_mask(c.text, mask), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(mask, c.mask) << c.text;
        }
    }
    uint32_t mask = 0;
    EXPECT_FALSE(fw::cpu_parse_mask(nullptr, mask));
}

TEST(Cpu, LevelNames) {
    // "avx2" is returned only when every bit of kCpuAllFlags is set. SSE4.1 plus AVX2 alone is
    // still named "sse41".
    EXPECT_STREQ(fw::cpu_level_name(0), "plain");
    EXPECT_STREQ(fw::cpu_level_name(fw::kCpuSse41), "sse41");
    EXPECT_STREQ(fw::cpu_level_name(fw::kCpuSse41 | fw::kCpuAvx2), "sse41");
    EXPECT_STREQ(fw::cpu_level_name(fw::kCpuAllFlags), "avx2");
}

TEST(Cpu, TheMaskLowersEveryFamilyToItsPlainKernels) {
    // cpu_set_mask returns the previous mask, and that mask is restored at the end so later tests
    // see the start mask.
    const uint32_t before = fw::cpu_set_mask(0);
    EXPECT_EQ(fw::cpu_flags(), 0u);
    // Compares addresses: with mask 0 each family's current table must be the very object of its
    // level-0 table.
    EXPECT_EQ(&fw::plane_dsp(), &fw::plane_dsp_at(0));
    EXPECT_EQ(&fw::sad_kernels(), &fw::sad_kernels_at(0));
    EXPECT_EQ(&fw::pattern_kernels(), &fw::pattern_kernels_at(0));
    EXPECT_EQ(&fw::run_kernels(), &fw::run_kernels_at(0));
    EXPECT_EQ(&fw::yuv_kernels(), &fw::yuv_kernels_at(0));
    EXPECT_EQ(fw::plane_dsp().idct_put, fw::idct_put_reference);
    fw::cpu_set_mask(fw::kCpuAllFlags);
    EXPECT_EQ(fw::cpu_flags(), fw::cpu_detected_flags());
    if (fw::cpu_detected_flags() & fw::kCpuSse41) {
        // Runs only on a CPU with SSE4.1, since otherwise the plain kernel is expected.
        EXPECT_NE(fw::sad_kernels().sad64, fw::sad_kernels_at(0).sad64);
    }
    if ((fw::cpu_detected_flags() & fw::kCpuAllFlags) == fw::kCpuAllFlags) {
        EXPECT_EQ(fw::yuv_kernels().row, fw::yuv_row_avx2);  // the AVX2 row is the one in use
    }
    fw::cpu_set_mask(before);
}

// Unset FW_CPU_MASK means every flag. The check holds only because the earlier test restores the
// mask it changed.
TEST(Cpu, TheEnvironmentVariableSetsTheStartMask) {
    const char* text = std::getenv("FW_CPU_MASK");
    uint32_t mask = fw::kCpuAllFlags;
    if (text) {
        ASSERT_TRUE(fw::cpu_parse_mask(text, mask)) << text;
    }
    EXPECT_EQ(fw::cpu_mask(), mask);
    EXPECT_EQ(fw::cpu_flags(), fw::cpu_detected_flags() & mask);
}

}  // namespace
