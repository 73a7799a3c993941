// Every instruction set's filter kernels give exactly what the plain kernels
// give: resampling at each quality and many size pairs, the tone steps over
// every channel value, the de-noise over random rows and every dark/bright
// pattern of a neighbourhood, and the de-interlace line mixes.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "kvtutil/input/filters/filter_chain.h"
#include "kvtutil/input/filters/filter_kernels.h"
#include "kvtutil/input/filters/resampler.h"

namespace {

using namespace fw::input::filters;

// A kernel level to compare against the plain one: a name for failure messages and the flags
// passed to filter_kernels_at.
struct Level {
    const char* name;
    uint32_t flags;
};

// The levels this processor runs, above the plain one.
std::vector<Level> levels() {
    std::vector<Level> out;
    // AVX2 is tested only together with SSE4.1, and its level passes both flags, so it may use
    // either set.
    const uint32_t have = filter_detected_flags();
    if (have & kFilterSse41) out.push_back({"sse41", kFilterSse41});
    if ((have & kFilterAvx2) && (have & kFilterSse41)) out.push_back({"avx2", kFilterSse41 | kFilterAvx2});
    return out;
}

// Level 0 selects the plain kernels every other level must match.
const FilterKernels& plain() { return filter_kernels_at(0); }

// Seeded, so both kernels see the same data; each pixel is a full 32-bit value, so the top byte
// varies too.
std::vector<uint32_t> random_pixels(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint32_t> v(n);
    for (uint32_t& p : v) p = rng();
    return v;
}

// The source rows are packed, sw * 4 bytes apart; the output is dw by dh packed pixels.
std::vector<uint32_t> resampled(const FilterKernels& k, const std::vector<uint32_t>& src, uint32_t sw,
                                uint32_t sh, uint32_t dw, uint32_t dh, Quality q) {
    Resampler r;
    r.prepare(dw, dh, sw, sh, q);
    std::vector<uint32_t> out(size_t{dw} * dh);
    r.run(reinterpret_cast<const uint8_t*>(src.data()), ptrdiff_t{sw} * 4, out.data(), k);
    return out;
}

TEST(FilterKernels, ResamplingEqualsPlain) {
    if (levels().empty()) GTEST_SKIP() << "no SIMD level on this processor";
    // Enlarging, shrinking, one axis only, 1x1 sources and targets, and sizes one pixel apart.
    const struct {
        uint32_t sw, sh, dw, dh;
    } sizes[] = {{37, 23, 80, 51}, {37, 23, 12, 7}, {64, 48, 64, 17}, {5, 90, 131, 3},
                 {1, 1, 9, 4},     {200, 3, 1, 1},  {70, 70, 69, 71}};
    // The seed comes from the size, so each pair gets its own data, the same for both kernels.
    const auto src_for = [](uint32_t w, uint32_t h) { return random_pixels(size_t{w} * h, w * 131 + h); };
    for (const Level& l : levels())
        for (const auto& s : sizes)
            for (const Quality q : {Quality::bicubic, Quality::bilinear, Quality::nearest}) {
                const std::vector<uint32_t> src = src_for(s.sw, s.sh);
                EXPECT_EQ(resampled(filter_kernels_at(l.flags), src, s.sw, s.sh, s.dw, s.dh, q),
                          resampled(plain(), src, s.sw, s.sh, s.dw, s.dh, q))
                    << l.name << " " << s.sw << "x" << s.sh << " -> " << s.dw << "x" << s.dh << " quality "
                    << static_cast<int>(q);
            }
}

TEST(FilterKernels, ToneEqualsPlainForEveryChannelValue) {
    if (levels().empty()) GTEST_SKIP() << "no SIMD level on this processor";
    // Every value in every channel, with varied other channels and top bytes.
    std::vector<uint32_t> base = random_pixels(256 * 3 + 13, 7);
    // Pixel c * 3 + k gets value c in channel k and keeps its other bytes random; for example c =
    // 5, k = 1 sets byte 1 of base[16] to 5. The 768 pixels cover every value in every channel,
    // and 13 more stay fully random.
    for (uint32_t c = 0; c < 256; ++c)
        for (uint32_t k = 0; k < 3; ++k)
            base[c * 3 + k] = (base[c * 3 + k] & ~(0xFFu << (8 * k))) | (c << (8 * k));
    // v * 0x010101 is a grey of level v in all three channels, 0 to 23, around the small clamps
    // below.
    for (uint32_t v = 0; v < 24; ++v) base.push_back(v * 0x010101u);  // dark greys for the clamp
    std::vector<ToneJob> jobs;
    // Fields are black clamp, contrast and brightness, as the failure message prints them; here
    // every contrast from 0 to 128 at brightness 100.
    for (uint32_t h = 0; h <= 128; ++h) jobs.push_back({0, h, 100});
    // Brightness values near 100 and 256, near 25600, and one far beyond.
    for (uint32_t p :
         {0u, 1u, 3u, 50u, 99u, 101u, 133u, 150u, 255u, 256u, 999u, 25500u, 25600u, 25601u, 4000000000u})
        jobs.push_back({0, 0, p});
    // Black clamps from 1 to past a byte's range.
    for (uint32_t b : {1u, 7u, 16u, 255u, 300u}) jobs.push_back({b, 0, 100});
    jobs.push_back({9, 40, 120});
    jobs.push_back({3, 128, 77});
    for (const Level& l : levels())
        for (const ToneJob& j : jobs) {
            // Each level starts from its own copy of the same input.
            std::vector<uint32_t> a = base, b = base;
            plain().tone(a.data(), a.size(), j);
            filter_kernels_at(l.flags).tone(b.data(), b.size(), j);
            ASSERT_EQ(b, a) << l.name << " clamp " << j.black_clamp << " contrast " << j.contrast
                            << " brightness " << j.brightness;
        }
}

TEST(FilterKernels, BrightnessEqualsPlainForEveryPercentage) {
    if (levels().empty()) GTEST_SKIP() << "no SIMD level on this processor";
    // The kernels divide in single precision; every percentage up to the
    // point where all levels saturate must still give the integer quotient.
    std::vector<uint32_t> base(256);
    // Channel 0 is c, channel 1 is 255 - c and channel 2 is 7c mod 256; since 7 is odd, that last
    // one also takes every value, so each channel meets all 256 levels.
    for (uint32_t c = 0; c < 256; ++c) base[c] = c | ((255 - c) << 8) | ((c * 7 & 255) << 16);
    for (const Level& l : levels())
        for (uint32_t p = 0; p <= 25600; ++p) {
            std::vector<uint32_t> a = base, b = base;
            plain().tone(a.data(), a.size(), {0, 0, p});
            filter_kernels_at(l.flags).tone(b.data(), b.size(), {0, 0, p});
            ASSERT_EQ(b, a) << l.name << " brightness " << p;
        }
}

TEST(FilterKernels, DenoiseEqualsPlain) {
    if (levels().empty()) GTEST_SKIP() << "no SIMD level on this processor";
    for (const Level& l : levels()) {
        for (uint32_t width : {3u, 4u, 5u, 9u, 10u, 17u, 33u, 70u}) {
            // Three rows of `width` random pixels: above, centre and below.
            const std::vector<uint32_t> rows = random_pixels(size_t{width} * 3, width);
            std::vector<uint32_t> a(width, 0), b(width, 0);
            const auto* r = reinterpret_cast<const uint8_t*>(rows.data());
            // The rows are width * 4 bytes apart; the output is one row.
            plain().denoise_row(r, r + width * 4, r + width * 8, reinterpret_cast<uint8_t*>(a.data()), width);
            filter_kernels_at(l.flags).denoise_row(r, r + width * 4, r + width * 8,
                                                   reinterpret_cast<uint8_t*>(b.data()), width);
            EXPECT_EQ(b, a) << l.name << " width " << width;
        }
        // Every pattern of 0 and 255 (and 250 and 253) over a neighbourhood,
        // one pattern per output byte: this checks the sorting network whole.
        const uint32_t width = 512 * 3 + 2;  // each pattern 12 bytes from the next
        // Far apart, and two pairs a few levels apart where the order of the values is all that
        // differs.
        for (const auto& lohi : {std::pair<uint8_t, uint8_t>{0, 255}, {250, 253}, {251, 252}}) {
            std::vector<uint8_t> rows(size_t{width} * 4 * 3, 0);
            for (uint32_t pattern = 0; pattern < 512; ++pattern) {
                // Pattern p sits at byte 4 + 12p of each row, with neighbours 4 bytes (one pixel)
                // either side: byte 0 of pixels 3p, 3p + 1 and 3p + 2. Patterns are three pixels
                // apart, so no two neighbourhoods share a pixel.
                const size_t b = 4 + 12 * size_t{pattern};
                // Nine cells take bits 0 to 8 of the pattern, so the 512 patterns give every
                // arrangement.
                int bit = 0;
                for (size_t y = 0; y < 3; ++y)
                    for (const size_t at : {b - 4, b, b + 4})
                        rows[y * width * 4 + at] = (pattern >> bit++) & 1 ? lohi.second : lohi.first;
            }
            // Only byte 0 of each pixel carries a pattern; the other bytes stay zero.
            std::vector<uint8_t> a(width * 4, 0), b(width * 4, 0);
            const uint8_t* r = rows.data();
            plain().denoise_row(r, r + width * 4, r + width * 8, a.data(), width);
            filter_kernels_at(l.flags).denoise_row(r, r + width * 4, r + width * 8, b.data(), width);
            EXPECT_EQ(b, a) << l.name;
        }
    }
}

// The whole chain with every step on, on tiny and odd pictures: the same
// result at every level (and, under the sanitizers, no access outside them).
TEST(FilterKernels, WholeChainOnTinyAndOddPictures) {
    const struct {
        uint32_t sw, sh, dw, dh;
    } sizes[] = {{1, 1, 1, 1}, {1, 1, 5, 3},  {3, 1, 1, 1},  {2, 2, 2, 3},
                 {7, 5, 3, 2}, {4, 9, 17, 4}, {33, 3, 2, 31}};
    // The plain level is put first as the reference, so this test runs even with no SIMD level.
    std::vector<Level> all = levels();
    all.insert(all.begin(), Level{"plain", 0});
    for (const auto& z : sizes)
        for (uint32_t deinterlace : {0u, 1u, 2u, 8u, 9u, 10u}) {
            const std::vector<uint32_t> src = random_pixels(size_t{z.sw} * z.sh, z.sw * 7 + z.sh);
            std::vector<std::vector<uint8_t>> results;
            for (const Level& l : all) {
                ChainSettings s;
                s.source_width = z.sw, s.source_height = z.sh, s.scaled_width = z.dw, s.scaled_height = z.dh;
                s.deinterlace = deinterlace;
                // Every step is switched on; smooth carries 3000 in both its low and high 16 bits.
                s.denoise = 1, s.smooth = 3000 | (3000u << 16), s.contrast = 9, s.brightness = 130,
                s.gamma = 0.8f;
                s.black_clamp = 20, s.halftone = true;
                s.copy_width = z.dw, s.copy_height = z.dh;
                FilterChain chain;
                const ChainResult r = chain.run(
                    {reinterpret_cast<const uint8_t*>(src.data()), ptrdiff_t{z.sw} * 4, 32, nullptr}, s,
                    filter_kernels_at(l.flags));
                ASSERT_TRUE(r.ran);
                // The result is 24 bits per pixel, so dw * dh * 3 bytes are kept for comparison.
                ASSERT_EQ(r.depth, 24u);
                results.emplace_back(r.pixels, r.pixels + size_t{z.dw} * z.dh * 3);
            }
            // Every level is compared with the plain result at index 0.
            for (size_t i = 1; i < results.size(); ++i)
                EXPECT_EQ(results[i], results[0]) << all[i].name << " " << z.sw << "x" << z.sh << " -> "
                                                  << z.dw << "x" << z.dh << " de-interlace " << deinterlace;
        }
}

TEST(FilterKernels, LineMixesEqualPlain) {
    if (levels().empty()) GTEST_SKIP() << "no SIMD level on this processor";
    for (const Level& l : levels())
        for (uint32_t width : {1u, 4u, 7u, 64u, 67u}) {
            // Different seeds, so the two rows differ at every width.
            const std::vector<uint32_t> p = random_pixels(width, 3 * width),
                                        q = random_pixels(width, 5 * width);
            std::vector<uint32_t> a(width), b(width);
            // a and b are reused for blend below; each call writes all `width` pixels.
            plain().average_rows(p.data(), q.data(), a.data(), width);
            filter_kernels_at(l.flags).average_rows(p.data(), q.data(), b.data(), width);
            EXPECT_EQ(b, a) << l.name << " average " << width;
            plain().blend_rows(p.data(), q.data(), a.data(), width);
            filter_kernels_at(l.flags).blend_rows(p.data(), q.data(), b.data(), width);
            EXPECT_EQ(b, a) << l.name << " blend " << width;
        }
}

}  // namespace
