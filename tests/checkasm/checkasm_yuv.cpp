// checkasm: the colour conversion's row kernel (kvtutil/reader/yuv_row.h).
#include "kvtutil/reader/yuv_row.h"
#include "tests/checkasm/checkasm.h"

namespace checkasm {

void check_yuv(Checkasm& c) {
    const fw::YuvKernels& plain = fw::yuv_kernels_at(0);
    const fw::YuvKernels* prev = &plain;
    std::mt19937& rng = c.rng();
    constexpr uint32_t kWidth = 300;
    for (const Level& level : c.levels()) {
        const fw::YuvKernels& t = fw::yuv_kernels_at(level.flags);
        const bool check = c.begin("yuv", "row", level, reinterpret_cast<const void*>(t.row),
                                   reinterpret_cast<const void*>(prev->row));
        prev = &t;
        if (!check) continue;
        Guarded<uint8_t> luma(kWidth), alpha(kWidth), c1(kWidth / 2), c2(kWidth / 2);
        for (int round = 0; round < 4000; ++round) {
            for (uint32_t i = 0; i < kWidth; ++i) {
                luma[i] = static_cast<uint8_t>(rng());
                alpha[i] = static_cast<uint8_t>(rng());
            }
            for (uint32_t i = 0; i < kWidth / 2; ++i) {
                c1[i] = static_cast<uint8_t>(rng());
                c2[i] = static_cast<uint8_t>(rng());
            }
            // Start columns odd and even, rows of every length down to none.
            const uint32_t x0 = rng_range(rng, 70);
            const uint32_t x1 = x0 + rng_range(rng, kWidth - x0 + 1);
            const auto kind = static_cast<fw::YuvKind>(rng_range(rng, 3));
            const bool doubled = rng() & 1;
            const bool with_alpha = rng() & 1;
            // The output holds exactly the pixels of the row: a pixel past it is a guard byte.
            const size_t pixels = size_t{x1 - x0} * (doubled ? 2 : 1);
            Guarded<uint32_t> want(pixels), got(pixels);
            fw::YuvRowJob job{luma.data(), c1.data(), c2.data(), with_alpha ? alpha.data() : nullptr,
                              want.data(), x0,        x1,        kind,
                              doubled};
            plain.row(job);
            job.out = got.data();
            t.row(job);
            if (!got.same_as(want))
                c.fail("round %d (x %u..%u, kind %d, doubled %d, alpha %d) differs", round, x0, x1,
                       static_cast<int>(kind), doubled, with_alpha);
        }
        Guarded<uint32_t> out(kWidth);
        const fw::YuvRowJob job{luma.data(), c1.data(), c2.data(),           alpha.data(), out.data(),
                                0,           kWidth,    fw::YuvKind::colour, false};
        c.bench(
            [&] {
                plain.row(job);
                keep(out[0]);
            },
            [&] {
                t.row(job);
                keep(out[0]);
            });
        c.end();
    }
}

}  // namespace checkasm
