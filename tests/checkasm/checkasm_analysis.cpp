// checkasm: the block analysis kernels (SAD, PATTERN and RUN families).
#include <algorithm>

#include "orvomake/analysis/motion_search.h"
#include "orvomake/analysis/pattern_kernels.h"
#include "orvomake/analysis/run_kernels.h"
#include "orvomake/analysis/sad.h"
#include "tests/checkasm/checkasm.h"

namespace checkasm {
namespace {

// This is the number of input rounds for each kernel. motion_scan uses a quarter of it, because
// each of its rounds checks every block of a plane.
constexpr int kRounds = 2000;

// Turns a function pointer into an untyped address, so begin() can tell whether two tables hold
// the same function.
template <typename F>
const void* address(F f) {
    return reinterpret_cast<const void*>(f);
}

// Samples of one of several kinds: random, flat black, flat white, a checker
// board, or a narrow range (many ties).
void fill_samples(uint8_t* v, size_t n, int kind, std::mt19937& rng) {
    for (size_t i = 0; i < n; ++i) {
        // The kind repeats every five values, so a caller can pass any growing counter, such as a
        // round number.
        switch (kind % 5) {
            case 0:
                v[i] = static_cast<uint8_t>(rng());
                break;
            case 1:
                v[i] = 0;
                break;
            case 2:
                v[i] = 255;
                break;
            case 3:
                // Adding `kind` shifts the checker board's phase, so odd and even kinds start with
                // opposite colours.
                v[i] = (i + static_cast<size_t>(kind)) % 2 ? 255 : 0;
                break;
            default:
                // Values 250 to 255 leave only six levels, which gives many equal samples and
                // equal differences.
                v[i] = static_cast<uint8_t>(250 + rng() % 6);
                break;
        }
    }
}

// ---- SAD ----------------------------------------------------------------------

void check_sad_set(Checkasm& c, const fw::SadKernels& plain, const fw::SadKernels& prev,
                   const fw::SadKernels& t, const Level& level) {
    std::mt19937& rng = c.rng();
    Guarded<uint8_t> a(24 * 16), b(24 * 16);
    // `a` takes the round's kind and `b` takes round / 5. Rounds 0 to 24 thus meet all 25 pairings
    // of the five kinds, for example round 7 pairs a checker board with flat black.
    auto refill = [&](int round) {
        fill_samples(a.data(), a.size(), round, rng);
        fill_samples(b.data(), b.size(), round / 5, rng);
    };

    if (c.begin("sad", "sad8x8_limit", level, address(t.sad8x8_limit), address(prev.sad8x8_limit))) {
        for (int round = 0; round < kRounds; ++round) {
            refill(round);
            // Strides are drawn from 8 to 23, so the rows of a block are not always contiguous.
            const ptrdiff_t sa = 8 + rng_range(rng, 16), sb = 8 + rng_range(rng, 16);
            const uint32_t limits[] = {0, 1, rng_range(rng, 4000), rng_range(rng, 16320), 16320, 0xFFFFFFFFu};
            // Every limit runs on the same inputs and strides. They include 0, 1 and the largest
            // uint32_t, besides two random values.
            for (uint32_t limit : limits) {
                const uint32_t want = plain.sad8x8_limit(a.data(), sa, b.data(), sb, limit);
                const uint32_t got = t.sad8x8_limit(a.data(), sa, b.data(), sb, limit);
                if (got != want) c.fail("round %d limit %u: %u, the reference %u", round, limit, got, want);
            }
        }
        c.bench([&] { keep(plain.sad8x8_limit(a.data(), 24, b.data(), 24, 0xFFFFFFFFu)); },
                [&] { keep(t.sad8x8_limit(a.data(), 24, b.data(), 24, 0xFFFFFFFFu)); });
        c.end();
    }
    if (c.begin("sad", "sad64", level, address(t.sad64), address(prev.sad64))) {
        for (int round = 0; round < kRounds; ++round) {
            refill(round);
            // Guarded data starts on a 64-byte boundary, so offsets 0 to 63 give both inputs every
            // alignment within 64 bytes.
            const uint32_t oa = rng_range(rng, 64), ob = rng_range(rng, 64);
            const uint32_t want = plain.sad64(a.data() + oa, b.data() + ob),
                           got = t.sad64(a.data() + oa, b.data() + ob);
            if (got != want) c.fail("round %d: %u, the reference %u", round, got, want);
        }
        c.bench([&] { keep(plain.sad64(a.data(), b.data())); }, [&] { keep(t.sad64(a.data(), b.data())); });
        c.end();
    }
    if (c.begin("sad", "sad_enlarged", level, address(t.sad_enlarged), address(prev.sad_enlarged))) {
        for (int round = 0; round < kRounds; ++round) {
            refill(round);
            // Only `a` is moved here, while `b` stays on its 64-byte boundary.
            const uint32_t oa = rng_range(rng, 64);
            const uint32_t want = plain.sad_enlarged(a.data() + oa, b.data());
            const uint32_t got = t.sad_enlarged(a.data() + oa, b.data());
            if (got != want) c.fail("round %d: %u, the reference %u", round, got, want);
        }
        c.bench([&] { keep(plain.sad_enlarged(a.data(), b.data())); },
                [&] { keep(t.sad_enlarged(a.data(), b.data())); });
        c.end();
    }
    if (c.begin("sad", "motion_scan", level, address(t.motion_scan), address(prev.motion_scan))) {
        // Blocks at every kind of position of a small reference plane, so that
        // the offset ranges run from one offset to the full range, with the
        // plane exactly as large as the reference (nothing to read past it).
        const uint32_t w = 56, h = 40;
        // A 56 x 40 plane holds 7 x 5 blocks of 8 x 8.
        Guarded<uint8_t> ref(w * h), src(w * h);
        // motion_axis_order fills these arrays with the offsets allowed on each axis and returns
        // how many it wrote.
        int8_t xs[2 * fw::kMotionRange + 1], ys[2 * fw::kMotionRange + 1];
        for (int round = 0; round < kRounds / 4; ++round) {
            fill_samples(ref.data(), ref.size(), round, rng);
            // In one round of three, the source is the reference moved by -3 to 3 across and -2 to
            // 2 down, clamped at the edges. The other two rounds use independent samples of kind
            // round / 3.
            if (round % 3 == 0) {
                // The source is the reference moved: SADs of 0 stop the scan.
                const int dx = static_cast<int>(rng_range(rng, 7)) - 3,
                          dy = static_cast<int>(rng_range(rng, 5)) - 2;
                for (uint32_t y = 0; y < h; ++y)
                    for (uint32_t x = 0; x < w; ++x) {
                        const int sx = std::clamp(static_cast<int>(x) + dx, 0, static_cast<int>(w) - 1);
                        const int sy = std::clamp(static_cast<int>(y) + dy, 0, static_cast<int>(h) - 1);
                        src[y * w + x] = ref[static_cast<uint32_t>(sy) * w + static_cast<uint32_t>(sx)];
                    }
            } else {
                fill_samples(src.data(), src.size(), round / 3, rng);
            }
            for (uint32_t by = 0; by < h / 8; ++by)
                for (uint32_t bx = 0; bx < w / 8; ++bx) {
                    const uint32_t nx = fw::motion_axis_order(8 * bx, w, xs),
                                   ny = fw::motion_axis_order(8 * by, h, ys);
                    // 8 * (by * w + bx) is row 8 * by and column 8 * bx. For example, bx = by = 1
                    // gives 456, which is row 8, column 8.
                    const uint8_t* block = src.data() + 8 * (by * w + bx);
                    const uint8_t* origin = ref.data() + 8 * (by * w + bx);
                    const fw::MotionScan want = plain.motion_scan(block, w, origin, w, xs, nx, ys, ny);
                    const fw::MotionScan got = t.motion_scan(block, w, origin, w, xs, nx, ys, ny);
                    // The offset and the SAD must both match, so where several offsets reach the
                    // same SAD, the kernel must report the same one as the reference.
                    if (got.x != want.x || got.y != want.y || got.sad != want.sad)
                        c.fail("round %d block %u,%u: (%d,%d) %u, the reference (%d,%d) %u", round, bx, by,
                               got.x, got.y, got.sad, want.x, want.y, want.sad);
                }
        }
        fill_samples(ref.data(), ref.size(), 0, rng);
        fill_samples(src.data(), src.size(), 0, rng);
        // The benchmark uses random samples and the block at column 24, row 16.
        const uint32_t nx = fw::motion_axis_order(24, w, xs), ny = fw::motion_axis_order(16, h, ys);
        const uint8_t* block = src.data() + 16 * w + 24;
        const uint8_t* origin = ref.data() + 16 * w + 24;
        c.bench([&] { keep(plain.motion_scan(block, w, origin, w, xs, nx, ys, ny)); },
                [&] { keep(t.motion_scan(block, w, origin, w, xs, nx, ys, ny)); });
        c.end();
    }
}

// ---- PATTERN --------------------------------------------------------------------

void check_pattern_set(Checkasm& c, const fw::PatternKernels& plain, const fw::PatternKernels& prev,
                       const fw::PatternKernels& t, const Level& level) {
    std::mt19937& rng = c.rng();
    Guarded<uint8_t> s(64);
    if (c.begin("pattern", "split_cost", level, address(t.split_cost), address(prev.split_cost))) {
        for (int round = 0; round < kRounds; ++round) {
            fill_samples(s.data(), 64, round, rng);
            // split_cost is only given samples sorted in ascending order.
            std::sort(s.data(), s.data() + 64);
            const uint8_t lower = static_cast<uint8_t>(rng()), upper = static_cast<uint8_t>(rng());
            // The split grows by 1 to 8 each step from 0, so 0 is always tried, and 64 is tried in
            // some rounds.
            for (uint32_t split = 0; split <= 64; split += 1 + rng_range(rng, 8)) {
                const uint32_t want = plain.split_cost(s.data(), split, lower, upper);
                const uint32_t got = t.split_cost(s.data(), split, lower, upper);
                if (got != want) c.fail("round %d split %u: %u, the reference %u", round, split, got, want);
            }
        }
        c.bench([&] { keep(plain.split_cost(s.data(), 29, 40, 200)); },
                [&] { keep(t.split_cost(s.data(), 29, 40, 200)); });
        c.end();
    }
    if (c.begin("pattern", "two_color_map", level, address(t.two_color_map), address(prev.two_color_map))) {
        for (int round = 0; round < kRounds; ++round) {
            fill_samples(s.data(), 64, round, rng);
            // The pairs are a random pair, black and white in both orders, two equal colours and
            // two colours 2 apart.
            const uint8_t colors[][2] = {{static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng())},
                                         {0, 255},
                                         {255, 0},
                                         {100, 100},
                                         {100, 102}};
            for (const auto& pair : colors) {
                // Both outputs are fresh buffers with the same guard fill, and same_as compares
                // the guards too, so a write past the 64 map bytes shows as a mismatch.
                Guarded<uint8_t> want(64), got(64);
                const uint32_t e1 = plain.two_color_map(s.data(), pair[0], pair[1], want.data());
                const uint32_t e2 = t.two_color_map(s.data(), pair[0], pair[1], got.data());
                if (e1 != e2 || !got.same_as(want))
                    c.fail("round %d colours %u,%u differ", round, pair[0], pair[1]);
            }
        }
        Guarded<uint8_t> out(64);
        c.bench([&] { keep(plain.two_color_map(s.data(), 40, 200, out.data())); },
                [&] { keep(t.two_color_map(s.data(), 40, 200, out.data())); });
        c.end();
    }
}

// ---- RUN ------------------------------------------------------------------------

void check_run_set(Checkasm& c, const fw::RunKernels& plain, const fw::RunKernels& prev,
                   const fw::RunKernels& t, const Level& level) {
    std::mt19937& rng = c.rng();
    Guarded<uint8_t> v(64);
    if (c.begin("run", "choose_pattern", level, address(t.choose_pattern), address(prev.choose_pattern))) {
        for (int round = 0; round < kRounds; ++round) {
            fill_samples(v.data(), 64, round, rng);
            // Each of the five sample kinds cycles through the rounds, including flat and
            // checker-board blocks.
            const uint32_t want = plain.choose_pattern(v.data()), got = t.choose_pattern(v.data());
            if (got != want) c.fail("round %d: pattern %u, the reference %u", round, got, want);
        }
        c.bench([&] { keep(plain.choose_pattern(v.data())); }, [&] { keep(t.choose_pattern(v.data())); });
        c.end();
    }
    if (c.begin("run", "median16", level, address(t.median16), address(prev.median16))) {
        for (int round = 0; round < kRounds; ++round) {
            fill_samples(v.data(), 64, round, rng);
            // Every group length from 1 to 16 gets its own random start within the buffer.
            for (uint32_t n = 1; n <= 16; ++n) {
                // 16 bytes from the start are readable, the last group ends at the buffer's end.
                const uint32_t at = rng_range(rng, 49);
                const uint32_t want = plain.median16(v.data() + at, n), got = t.median16(v.data() + at, n);
                if (got != want) c.fail("round %d n %u: %u, the reference %u", round, n, got, want);
            }
        }
        c.bench([&] { keep(plain.median16(v.data(), 13)); }, [&] { keep(t.median16(v.data(), 13)); });
        c.end();
    }
}

}  // namespace

void check_sad(Checkasm& c) {
    // The plain table is always the reference, while `prev` follows the levels in order, so each
    // level is compared with the highest lower level this processor runs.
    const fw::SadKernels* prev = &fw::sad_kernels_at(0);
    for (const Level& level : c.levels()) {
        const fw::SadKernels& t = fw::sad_kernels_at(level.flags);
        check_sad_set(c, fw::sad_kernels_at(0), *prev, t, level);
        prev = &t;
    }
}

void check_pattern(Checkasm& c) {
    // Same walk as check_sad: the plain table is the reference, and each level's table is compared
    // with the one below.
    const fw::PatternKernels* prev = &fw::pattern_kernels_at(0);
    for (const Level& level : c.levels()) {
        const fw::PatternKernels& t = fw::pattern_kernels_at(level.flags);
        check_pattern_set(c, fw::pattern_kernels_at(0), *prev, t, level);
        prev = &t;
    }
}

void check_run(Checkasm& c) {
    // Same walk as check_sad, over the RUN kernel tables.
    const fw::RunKernels* prev = &fw::run_kernels_at(0);
    for (const Level& level : c.levels()) {
        const fw::RunKernels& t = fw::run_kernels_at(level.flags);
        check_run_set(c, fw::run_kernels_at(0), *prev, t, level);
        prev = &t;
    }
}

}  // namespace checkasm
