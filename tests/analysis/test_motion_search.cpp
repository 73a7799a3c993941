// Motion search: range, visiting order, ties and the early stop, against a
// brute-force search written from the rules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "common/cpu/cpu.h"
#include "orvomake/analysis/motion_search.h"
#include "tests/analysis/analysis_test_util.h"

namespace {

using fwtest::TestPlane;

struct Found {
    int x, y;
    uint32_t sad;
    bool operator==(const Found&) const = default;
};

uint32_t full_sad(const TestPlane& s, const TestPlane& r, int sx, int sy, int rx, int ry) {
    uint32_t sum = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            sum += static_cast<uint32_t>(std::abs(s.at(sx + x, sy + y) - r.at(rx + x, ry + y)));
    return sum;
}

std::vector<int> axis(int pos, int size) {
    std::vector<int> v;
    const int lo = std::max(-15, -pos), hi = std::min(15, size - 8 - pos);
    for (int i = 0; i <= hi; ++i) v.push_back(i);
    for (int i = lo; i < 0; ++i) v.push_back(i);
    return v;
}

Found brute_force(const TestPlane& s, const TestPlane& r, int bx, int by) {
    Found best{0, 0, ~0u};
    for (int y : axis(8 * by, static_cast<int>(r.height)))
        for (int x : axis(8 * bx, static_cast<int>(r.width))) {
            const uint32_t sad = full_sad(s, r, 8 * bx, 8 * by, 8 * bx + x, 8 * by + y);
            if (sad < best.sad) best = {x, y, sad};
            if (sad == 0 && x % 4 == 0) return best;
        }
    return best;
}

Found search(const TestPlane& s, const TestPlane& r, uint32_t bx, uint32_t by, const fw::SadKernels& k) {
    const fw::MotionResult m = fw::motion_search_block(s.view(), r.view(), bx, by, k);
    return {m.x, m.y, m.sad};
}

TEST(MotionSearch, AxisOrderNarrowsToThePlane) {
    struct Case {
        uint32_t pos, size;
        std::vector<int> expect;
    };
    const Case cases[] = {
        {0, 8, {0}},
        {0, 16, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {8, 16, {0, -8, -7, -6, -5, -4, -3, -2, -1}},
        {16, 64, {0,   1,   2,   3,   4,   5,   6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                  -15, -14, -13, -12, -11, -10, -9, -8, -7, -6, -5, -4, -3, -2, -1}},
    };
    for (const Case& c : cases) {
        int8_t out[31];
        const uint32_t n = fw::motion_axis_order(c.pos, c.size, out);
        ASSERT_EQ(n, c.expect.size()) << c.pos << "/" << c.size;
        for (uint32_t i = 0; i < n; ++i)
            EXPECT_EQ(out[i], c.expect[i]) << c.pos << "/" << c.size << " #" << i;
    }
}

// Random, moved and flat planes, with the plain and the SIMD kernels: the
// result is the brute-force one for every block, borders included.
TEST(MotionSearch, MatchesBruteForce) {
    const fw::SadKernels* kernels[] = {&fw::sad_kernels_at(0), fw::kernels_if_sse41(fw::sad_kernels_at)};
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        const TestPlane ref = fwtest::textured_plane(56, 40, seed);
        const TestPlane src =
            fwtest::moved_plane(ref, static_cast<int>(seed % 7) - 3, static_cast<int>(seed % 5) - 2, seed);
        for (const fw::SadKernels* k : kernels) {
            if (!k) continue;
            for (uint32_t by = 0; by < src.height / 8; ++by)
                for (uint32_t bx = 0; bx < src.width / 8; ++bx)
                    ASSERT_EQ(search(src, ref, bx, by, *k), brute_force(src, ref, bx, by))
                        << k->name << " seed " << seed << " block " << bx << "," << by;
        }
    }
}

// Plane sizes that give every shape of offset range, from a single offset to
// the full 31 in both directions, with the reference exactly as large as the
// plane (nothing to read past its last row or column), and noisy planes where
// the best offsets have large SADs.
TEST(MotionSearch, MatchesBruteForceOnEveryPlaneSize) {
    struct Size {
        uint32_t w, h;
    };
    const Size sizes[] = {{8, 8}, {16, 8}, {24, 16}, {32, 24}, {40, 40}, {72, 16}, {16, 72}};
    const fw::SadKernels* kernels[] = {&fw::sad_kernels_at(0), fw::kernels_if_sse41(fw::sad_kernels_at)};
    for (const Size& sz : sizes) {
        for (uint32_t seed = 1; seed <= 2; ++seed) {
            TestPlane ref(sz.w, sz.h), src(sz.w, sz.h);
            std::mt19937 rng(seed * 97 + sz.w);
            for (auto& v : ref.data) v = static_cast<uint8_t>(rng());
            for (auto& v : src.data) v = static_cast<uint8_t>(seed == 1 ? rng() : 255 - (rng() % 4));
            for (const fw::SadKernels* k : kernels) {
                if (!k) continue;
                for (uint32_t by = 0; by < sz.h / 8; ++by)
                    for (uint32_t bx = 0; bx < sz.w / 8; ++bx)
                        ASSERT_EQ(search(src, ref, bx, by, *k), brute_force(src, ref, bx, by))
                            << k->name << " " << sz.w << "x" << sz.h << " seed " << seed << " block " << bx
                            << "," << by;
            }
        }
    }
}

// A flat plane: every offset has SAD 0, so the search stops at the first one.
// Ties keep the first offset in visiting order, and a SAD-0 hit at an x that
// is not a multiple of 4 keeps searching but stays the answer.
TEST(MotionSearch, TiesAndTheEarlyStop) {
    TestPlane flat(48, 48);
    std::fill(flat.data.begin(), flat.data.end(), 77);
    EXPECT_EQ(search(flat, flat, 3, 3, fw::sad_kernels()), (Found{0, 0, 0}));

    // Source block at (16,16) copies the reference at offset (+1, +2) only.
    TestPlane ref(48, 48), src(48, 48);
    std::mt19937 rng(5);
    for (auto& v : ref.data) v = static_cast<uint8_t>(rng());
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x) src.at(16 + x, 16 + y) = ref.at(17 + x, 18 + y);
    EXPECT_EQ(search(src, ref, 2, 2, fw::sad_kernels()), (Found{1, 2, 0}));
    EXPECT_EQ(brute_force(src, ref, 2, 2), (Found{1, 2, 0}));

    // Two equal best offsets in the same row: the first visited wins
    // (x = 3 comes before x = -3).
    TestPlane ref2(48, 48, 0), src2(48, 48);
    for (uint32_t y = 0; y < 48; ++y)
        for (uint32_t x = 0; x < 48; ++x) ref2.at(x, y) = static_cast<uint8_t>((x % 6 == 0) ? 200 : 0);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x) src2.at(16 + x, 16 + y) = ref2.at(19 + x, 16 + y) ^ 1;
    const Found f = search(src2, ref2, 2, 2, fw::sad_kernels());
    EXPECT_EQ(f, brute_force(src2, ref2, 2, 2));
    EXPECT_EQ(f.x, 3);
}

}  // namespace
