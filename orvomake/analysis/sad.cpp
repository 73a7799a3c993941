// Plain SAD kernels and the kernel tables.
#include "orvomake/analysis/sad.h"

#include <cstdlib>

#include "common/cpu/cpu.h"

namespace fw {

namespace {

uint32_t sad8x8_limit_c(const uint8_t* a, ptrdiff_t a_stride, const uint8_t* b, ptrdiff_t b_stride,
                        uint32_t limit) {
    uint32_t sum = 0;
    for (int y = 0; y < 8; ++y) {
        // Each term lies in 0..255, so a full 8 x 8 sum is at most 16320.
        for (int x = 0; x < 8; ++x) sum += static_cast<uint32_t>(std::abs(a[x] - b[x]));
        // The check falls only after a whole row, so an abandoned sum can pass limit by up to 8 *
        // 255. With limit 100 and rows of 60 and 50, it returns 110.
        if (sum > limit) return sum;
        a += a_stride;
        b += b_stride;
    }
    return sum;
}

uint32_t sad64_c(const uint8_t* a, const uint8_t* b) {
    uint32_t sum = 0;
    for (int i = 0; i < 64; ++i) sum += static_cast<uint32_t>(std::abs(a[i] - b[i]));
    return sum;
}

uint32_t sad_enlarged_c(const uint8_t* small64, const uint8_t* area256) {
    uint32_t sum = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            sum += static_cast<uint32_t>(std::abs(small64[(y >> 1) * 8 + (x >> 1)] - area256[y * 16 + x]));
    return sum;
}

MotionScan motion_scan_c(const uint8_t* block, ptrdiff_t block_stride, const uint8_t* origin,
                         ptrdiff_t ref_stride, const int8_t* xs, uint32_t nx, const int8_t* ys, uint32_t ny) {
    // Starting at ~0u means the first offset is never abandoned. With nx or ny of 0, the result
    // stays {0, 0, ~0u}.
    MotionScan best{0, 0, ~0u};
    for (uint32_t j = 0; j < ny; ++j) {
        const uint8_t* row = origin + static_cast<ptrdiff_t>(ys[j]) * ref_stride;
        for (uint32_t i = 0; i < nx; ++i) {
            const uint32_t sad = sad8x8_limit_c(block, block_stride, row + xs[i], ref_stride, best.sad);
            if (sad < best.sad) best = MotionScan{xs[i], ys[j], sad};
            if (sad == 0 && (xs[i] & 3) == 0) return best;
        }
    }
    return best;
}

}  // namespace

void sad_init(SadKernels& k, uint32_t flags) {
    // The SSE4.1 init replaces the whole table, but the AVX2 one replaces only motion_scan and
    // name. So with both flags, the other kernels stay SSE4.1.
    k = SadKernels{sad8x8_limit_c, sad64_c, sad_enlarged_c, motion_scan_c, "c"};
    if (flags & kCpuSse41) sad_init_sse41(k);
    if ((flags & kCpuAvx2) && (flags & kCpuFull256)) sad_init_avx2(k);
}

namespace {
const KernelTables<SadKernels> g_tables(sad_init);
}  // namespace

const SadKernels& sad_kernels() { return g_tables.current(); }
const SadKernels& sad_kernels_at(uint32_t flags) { return g_tables.at(flags); }

}  // namespace fw
