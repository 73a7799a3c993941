// checkasm: the colour conversion's row kernel (kvtutil/reader/yuv_row.h).
#include "kvtutil/reader/yuv_row.h"
#include "tests/checkasm/checkasm.h"

namespace checkasm {

// The levels are walked as in check_plane: level 0 is the reference and prev trails the level
// under test.
void check_yuv(Checkasm& c) {
    const fw::YuvKernels& plain = fw::yuv_kernels_at(0);
    const fw::YuvKernels* prev = &plain;
    std::mt19937& rng = c.rng();
    // 300 luma samples per row and half as many per chroma row, one chroma sample for every two
    // luma samples.
    constexpr uint32_t kWidth = 300;
    for (const Level& level : c.levels()) {
        const fw::YuvKernels& t = fw::yuv_kernels_at(level.flags);
        const bool check = c.begin("yuv", "row", level, reinterpret_cast<const void*>(t.row),
                                   reinterpret_cast<const void*>(prev->row));
        // prev is updated before the skip, so a level that begin declines still becomes the
        // previous level for the next one.
        prev = &t;
        if (!check) continue;
        Guarded<uint8_t> luma(kWidth), alpha(kWidth), luma2(kWidth), alpha2(kWidth), c1(kWidth / 2),
            c2(kWidth / 2);
        for (int round = 0; round < 4000; ++round) {
            // Every fourth round takes extreme samples only.
            const bool extreme = round % 4 == 3;
            // Extreme rounds take only 0 or 255; the others take raw random bytes.
            const auto sample = [&] { return static_cast<uint8_t>(extreme ? (rng() & 1 ? 255 : 0) : rng()); };
            for (uint32_t i = 0; i < kWidth; ++i) {
                luma[i] = sample();
                alpha[i] = sample();
                luma2[i] = sample();
                alpha2[i] = sample();
            }
            for (uint32_t i = 0; i < kWidth / 2; ++i) {
                c1[i] = sample();
                c2[i] = sample();
            }
            // Start columns odd and even, rows of every length down to none.
            const uint32_t x0 = rng_range(rng, 70);
            // x1 ranges from x0 to kWidth, so x1 == x0 gives an empty row. For example, with x0 =
            // 69, x1 falls in 69..300.
            const uint32_t x1 = x0 + rng_range(rng, kWidth - x0 + 1);
            const auto kind = static_cast<fw::YuvKind>(rng_range(rng, 3));
            const bool doubled = rng() & 1;
            const bool with_alpha = rng() & 1;
            const bool pair = rng() & 1;  // a second row on the same chroma row
            // The output holds exactly the pixels of the row: a pixel past it is a guard byte.
            const size_t pixels = size_t{x1 - x0} * (doubled ? 2 : 1);
            Guarded<uint32_t> want(pixels), got(pixels), want2(pixels), got2(pixels);
            fw::YuvRowJob job{luma.data(), c1.data(), c2.data(), with_alpha ? alpha.data() : nullptr,
                              want.data(), x0,        x1,        kind,
                              doubled};
            if (pair) {
                job.luma2 = luma2.data();
                job.alpha2 = with_alpha ? alpha2.data() : nullptr;
                job.out2 = want2.data();
            }
            plain.row(job);
            // The second call gets the same job with only its output pointers redirected, so both
            // kernels read identical inputs.
            job.out = got.data();
            if (pair) job.out2 = got2.data();
            t.row(job);
            if (!got.same_as(want) || !got2.same_as(want2))
                c.fail("round %d (x %u..%u, kind %d, doubled %d, alpha %d, pair %d) differs", round, x0, x1,
                       static_cast<int>(kind), doubled, with_alpha, pair);
        }
        Guarded<uint32_t> out(kWidth);
        // The bench converts a full, undoubled colour row with alpha from the last round's
        // samples.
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
        // A row pair, as the picture copy converts most rows.
        Guarded<uint32_t> out2(kWidth);
        // This copy of the bench job also gets a second luma row and a second output.
        fw::YuvRowJob pair_job = job;
        pair_job.luma2 = luma2.data();
        pair_job.out2 = out2.data();
        c.bench(
            [&] {
                plain.row(pair_job);
                keep(out2[0]);
            },
            [&] {
                t.row(pair_job);
                keep(out2[0]);
            });
        c.end();
    }
}

}  // namespace checkasm
