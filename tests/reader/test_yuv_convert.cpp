// Colour conversion: the fixed-point colours, every SIMD routine against the
// table reference (exhaustive over Y, Cr and Cb), the scaling modes, odd source
// rectangles, bottom-up destinations and the reader's copy.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "common/cpu/cpu.h"
#include "kvt_reader.h"
#include "kvtutil/reader/reader_record.h"
#include "kvtutil/reader/yuv_row.h"
#include "tests/support/orvo_file_builder.h"
#include "tests/support/test_env.h"

namespace {

using fw::YuvKind;
using fw::YuvRowJob;

// The conversion written out from its definition, one pixel at a time.
uint32_t expected_pixel(int y, int cr, int cb, int a, YuvKind kind) {
    // Clamps every channel to 0–255 before it is packed.
    auto clamp = [](int v) { return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
    // Luma below 16 counts as 16 and is then scaled by 19077/16384. For example, 235 gives
    // 219*19077/16384 = 254.99, truncated to 254, while 236 gives 256.2, clamped to 255.
    const int l = (y > 16 ? y - 16 : 0) * 19077 / 16384;
    if (kind == YuvKind::gray) return clamp(l) * 0x010101u;
    // Integer division truncates toward zero, so a negative chroma term loses its fraction upward.
    // The SIMD routines must reproduce exactly this rounding.
    uint32_t b = clamp(l + (cb - 128) * 66101 / 32768);
    const uint32_t g = clamp(l + (128 - cb) * 12837 / 32768 + (128 - cr) * 26639 / 32768);
    uint32_t r = clamp(l + (cr - 128) * 52299 / 32768);
    // The old colour order only swaps where red and blue land; the arithmetic is the same.
    if (kind == YuvKind::old_colour) std::swap(b, r);
    // Blue is the low byte, then green and red, with alpha in the top byte.
    return b | g << 8 | r << 16 | static_cast<uint32_t>(a) << 24;
}

struct Routine {
    const char* name;
    fw::YuvRowFn fn;
};

// A routine is listed only if the CPU reports its extension. Without either extension the list is
// empty and the SIMD comparisons run no iterations.
std::vector<Routine> simd_routines() {
    std::vector<Routine> list;
    const uint32_t cpu = fw::cpu_detected_flags();
    if (cpu & fw::kCpuSse41) list.push_back({"sse4.1", fw::yuv_row_sse41});
    if (cpu & fw::kCpuAvx2) list.push_back({"avx2", fw::yuv_row_avx2});
    return list;
}

TEST(YuvConvert, ColourEdgeCases) {
    struct Case {
        int y, cb, cr;
        uint8_t b, g, r;
    };
    // Worked example for {81, 90, 240}: l = 65*19077/16384 = 75. Red is 75 + 112*52299/32768 = 75
    // + 178 = 253. Blue is 75 − 76 = −1, clamped to 0. Green is 75 + 14 − 91 = −2, also clamped to
    // 0.
    const Case cases[] = {
        {16, 128, 128, 0, 0, 0},        {235, 128, 128, 254, 254, 254}, {236, 128, 128, 255, 255, 255},
        {255, 128, 128, 255, 255, 255}, {0, 128, 128, 0, 0, 0},         {81, 90, 240, 0, 0, 253},
        {128, 0, 0, 0, 255, 0},         {128, 255, 255, 255, 0, 255},
    };
    // Both columns share one chroma sample and alpha 77, and only out[0] is checked, so the
    // expected top byte is 77.
    const uint8_t alpha_row[2] = {77, 77};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.y << "/" << c.cb << "/" << c.cr);
        const uint8_t luma[2] = {static_cast<uint8_t>(c.y), static_cast<uint8_t>(c.y)};
        const uint8_t cr = static_cast<uint8_t>(c.cr), cb = static_cast<uint8_t>(c.cb);
        uint32_t out[2] = {};
        for (YuvKind kind : {YuvKind::colour, YuvKind::old_colour}) {
            YuvRowJob job{luma, &cr, &cb, alpha_row, out, 0, 1, kind, false};
            fw::yuv_row_ref(job);
            // The table stores blue, green, red for the normal order. For old_colour the expected
            // low and high bytes trade places.
            const uint8_t first = kind == YuvKind::colour ? c.b : c.r;
            const uint8_t last = kind == YuvKind::colour ? c.r : c.b;
            EXPECT_EQ(out[0], first | uint32_t{c.g} << 8 | uint32_t{last} << 16 | 77u << 24);
        }
    }
    // Grayscale ignores chroma and alpha: 235 gives 254, above gives 255.
    const uint8_t luma[4] = {16, 235, 240, 100};
    // The chroma extremes 0 and 255 would visibly change a colour pixel, so grayscale output that
    // matches plain luma proves they were ignored.
    const uint8_t chroma[2] = {0, 255};
    const uint8_t alpha[4] = {1, 2, 3, 4};
    uint32_t out[4] = {};
    // The same array serves as both chroma planes, which is harmless because gray never reads
    // them.
    fw::yuv_row_ref(YuvRowJob{luma, chroma, chroma, alpha, out, 0, 4, YuvKind::gray, false});
    EXPECT_EQ(out[0], 0u);
    EXPECT_EQ(out[1], 0xFEFEFEu);
    EXPECT_EQ(out[2], 0xFFFFFFu);
    // Here l = 84*19077/16384 = 97, so out[3] should be 0x616161.
    EXPECT_EQ(out[3], expected_pixel(100, 0, 0, 0, YuvKind::gray));
}

// Every luma value against every chroma pair, for every routine and kind.
TEST(YuvConvert, ReferenceAndSimdMatchTheDefinitionExhaustively) {
    const std::vector<Routine> routines = simd_routines();
    // The 256 luma columns share 128 samples per chroma plane, one for each pair of columns.
    uint8_t luma[256], alpha[256], cr_row[128], cb_row[128];
    for (int i = 0; i < 256; ++i) {
        luma[i] = static_cast<uint8_t>(i);
        // Alpha runs opposite to luma, so a routine that mixed up the two inputs would fail.
        alpha[i] = static_cast<uint8_t>(255 - i);
    }
    uint32_t want[256], got[256];
    for (YuvKind kind : {YuvKind::colour, YuvKind::old_colour, YuvKind::gray}) {
        for (int cr = 0; cr < 256; ++cr) {
            for (int cb = 0; cb < 256; ++cb) {
                // Every chroma sample in the row holds one value, so a single call tests one (cr,
                // cb) pair against all 256 luma values.
                std::memset(cr_row, cr, sizeof cr_row);
                std::memset(cb_row, cb, sizeof cb_row);
                YuvRowJob job{luma, cr_row, cb_row, alpha, want, 0, 256, kind, false};
                fw::yuv_row_ref(job);
                // Checking the definition on every pair would be slow, so it covers only the cb
                // edges and the six cr values 0, 51, …, 255. The SIMD routines are still compared
                // with the reference on every pair.
                if (cb == 0 || cb == 255 || cr % 51 == 0) {  // the reference against the definition
                    for (int y = 0; y < 256; ++y) {
                        // The expected alpha 255 − y matches alpha[y], and gray ignores it anyway.
                        ASSERT_EQ(want[y], expected_pixel(y, cr, cb, 255 - y, kind))
                            << y << " " << cr << " " << cb;
                    }
                }
                // Only the output pointer changes, so each routine converts exactly the job the
                // reference converted.
                job.out = got;
                for (const Routine& r : routines) {
                    r.fn(job);
                    ASSERT_EQ(std::memcmp(want, got, sizeof want), 0)
                        << r.name << " cr " << cr << " cb " << cb;
                }
            }
        }
    }
}

// Random samples, start columns and lengths, pixel doubling and missing alpha:
// every routine writes exactly the reference's pixels and nothing else.
TEST(YuvConvert, SimdMatchesReferenceOnRandomRows) {
    std::mt19937 rng(1234);
    const std::vector<Routine> routines = simd_routines();
    // Each chroma plane has 150 samples for the 300 luma columns. The output holds 600 pixels so
    // that doubling fits, plus 8 spare words; these are compared too and catch writes beyond the
    // reference's.
    std::vector<uint8_t> luma(300), alpha(300), c1(150), c2(150);
    std::vector<uint32_t> want(600 + 8), got(600 + 8);
    for (int trial = 0; trial < 4000; ++trial) {
        for (auto& v : luma) v = static_cast<uint8_t>(rng());
        for (auto& v : alpha) v = static_cast<uint8_t>(rng());
        for (auto& v : c1) v = static_cast<uint8_t>(rng());
        for (auto& v : c2) v = static_cast<uint8_t>(rng());
        // x0 lies in 0–69 and x1 in x0–300, so empty spans (x1 == x0) and spans reaching the last
        // column both occur.
        const uint32_t x0 = rng() % 70;
        const uint32_t x1 = x0 + rng() % (300 - x0 + 1);
        // Picks one of the first three enumerator values of YuvKind.
        const auto kind = static_cast<YuvKind>(rng() % 3);
        const bool doubled = rng() & 1;
        const bool with_alpha = rng() & 1;
        // Both buffers are refilled with the same pattern before each conversion, so any pixel the
        // reference leaves untouched must stay untouched by the routine.
        std::fill(want.begin(), want.end(), 0xDEADBEEF);
        YuvRowJob job{luma.data(), c1.data(), c2.data(), with_alpha ? alpha.data() : nullptr, want.data(), x0,
                      x1,          kind,      doubled};
        fw::yuv_row_ref(job);
        job.out = got.data();
        for (const Routine& r : routines) {
            std::fill(got.begin(), got.end(), 0xDEADBEEF);
            r.fn(job);
            ASSERT_EQ(want, got) << r.name << " trial " << trial;
        }
    }
}

// A small plane set with distinct samples everywhere.
struct Planes {
    uint32_t pitch, height;  // luma pitch and height
    std::vector<uint8_t> set, alpha;
    // The set is a pitch×height luma plane followed by two chroma planes of (pitch/2)×(height/2).
    // For 48×32 that is 1536 + 2*384 = 2304 bytes. Alpha has one byte per luma sample.
    Planes(uint32_t p, uint32_t h) : pitch(p), height(h), set(p * h + 2 * (p / 2) * (h / 2)), alpha(p * h) {
        std::mt19937 rng(p * 31 + h);
        for (auto& v : set) v = static_cast<uint8_t>(rng());
        for (auto& v : alpha) v = static_cast<uint8_t>(rng());
    }
    uint8_t y(uint32_t x, uint32_t row) const { return set[row * pitch + x]; }
    // One sample of the first chroma plane covers each 2×2 luma block, so both row and column are
    // halved.
    uint8_t c1(uint32_t x, uint32_t row) const {
        return set[pitch * height + (row / 2) * (pitch / 2) + x / 2];
    }
    // The second chroma plane begins right after the first, (pitch/2)*(height/2) bytes further on.
    uint8_t c2(uint32_t x, uint32_t row) const {
        return set[pitch * height + (pitch / 2) * (height / 2) + (row / 2) * (pitch / 2) + x / 2];
    }
};

// Where each scaling mode puts source row r and column c (relative to the
// rectangle), and whether it writes a second row.
struct ModeShape {
    // col_step is how many output columns each source column fills. row_step is the output-row
    // distance between source rows. second_row says whether the row below also gets a copy.
    uint32_t col_step, row_step;
    bool second_row;
};
// Mode 1 writes each row twice. Modes 2 and 6 space rows two apart but write only one of each
// pair, so the rows in between must keep the sentinel. Mode 3 doubles columns, mode 4 doubles both
// ways, and mode 5 doubles columns on alternate rows. Modes 0 and 7 copy one to one.
ModeShape shape_of(uint32_t mode) {
    switch (mode) {
        case 1:
            return {1, 2, true};
        case 2:
            return {1, 2, false};
        case 3:
            return {2, 1, false};
        case 4:
            return {2, 2, true};
        case 5:
            return {2, 2, false};
        case 6:
            return {1, 2, false};
        default:
            return {1, 1, false};
    }
}

TEST(YuvBlit, ScalingModesOddRectanglesAndBottomUp) {
    const Planes p(48, 32);
    constexpr uint32_t kSentinel = 0x12345678;
    struct Rect {
        uint32_t sx, sy, sw, sh;
    };
    // The rectangles are the whole plane, an odd offset with odd size, a single pixel, and a
    // near-full odd rectangle.
    const Rect rects[] = {{0, 0, 48, 32}, {3, 1, 37, 13}, {1, 5, 1, 1}, {2, 2, 45, 29}};
    // All eight values of the three mode bits are covered, including 7, which shape_of treats as
    // unscaled.
    for (uint32_t mode = 0; mode < 8; ++mode) {
        for (const Rect& rc : rects) {
            for (int alpha_variant = 0; alpha_variant < 2; ++alpha_variant) {
                for (bool bottom_up : {false, true}) {
                    SCOPED_TRACE(::testing::Message()
                                 << "mode " << mode << " rect " << rc.sx << "," << rc.sy << " " << rc.sw
                                 << "x" << rc.sh << " alpha " << alpha_variant << " bottom-up " << bottom_up);
                    const ModeShape s = shape_of(mode);
                    // The 100×80 output with offset (5, 3) leaves room for a doubled 48×32
                    // picture: 5 + 96 ≤ 100 and 3 + 64 ≤ 80.
                    const uint32_t out_w = 100, out_h = 80, ox = 5, oy = 3;
                    std::vector<uint32_t> out(out_w * out_h, kSentinel);
                    // A negative pitch makes each next row lie one row lower in memory, starting
                    // from dest.
                    const int32_t pitch = static_cast<int32_t>(out_w * 4) * (bottom_up ? -1 : 1);
                    // A bottom-up buffer is addressed from its last memory row.
                    uint8_t* dest = reinterpret_cast<uint8_t*>(out.data()) +
                                    (bottom_up ? size_t{out_h - 1} * out_w * 4 : 0);
                    // The surface type sits in the low bits and the scaling mode in bits 28 and
                    // up.
                    const uint32_t flags = (alpha_variant ? YUV_SURFACE_32A : YUV_SURFACE_32) | mode << 28;
                    auto blit = alpha_variant ? YUV_blit_32abpp : YUV_blit_32bpp;
                    blit(dest, ox, oy, pitch, p.set.data(), rc.sx, rc.sy, rc.sw, rc.sh, p.pitch, p.height,
                         p.alpha.data(), flags);

                    // Mode 6 reads a half-height picture made of the even rows.
                    const uint32_t vy = mode == 6 ? rc.sy / 2 : rc.sy;
                    const uint32_t vh = mode == 6 ? rc.sh / 2 : rc.sh;
                    std::vector<uint32_t> want(out_w * out_h, kSentinel);
                    for (uint32_t r = 0; r < vh; ++r) {
                        const uint32_t v = vy + r;
                        const uint32_t luma_row = mode == 6 ? 2 * v : v;
                        // c1 and c2 halve this value, so picture row v reads chroma row 2*(v/2).
                        // For example, v = 3 gives 4, which reads chroma row 2.
                        const uint32_t chroma_row = mode == 6 ? 4 * (v / 2) : v;  // plane row pair
                        for (uint32_t c = 0; c < rc.sw; ++c) {
                            const uint32_t x = rc.sx + c;
                            const uint32_t pixel = expected_pixel(
                                p.y(x, luma_row), p.c1(x, chroma_row), p.c2(x, chroma_row),
                                alpha_variant ? p.alpha[luma_row * p.pitch + x] : 0, YuvKind::colour);
                            const uint32_t row = oy + r * s.row_step;
                            for (uint32_t dr = 0; dr < (s.second_row ? 2u : 1u); ++dr) {
                                for (uint32_t dc = 0; dc < s.col_step; ++dc) {
                                    // In a bottom-up buffer, output row k is stored in memory row
                                    // out_h − 1 − k.
                                    const uint32_t mem_row = bottom_up ? out_h - 1 - (row + dr) : row + dr;
                                    want[mem_row * out_w + ox + c * s.col_step + dc] = pixel;
                                }
                            }
                        }
                    }
                    // The whole buffer is compared, so a write to any pixel outside the expected
                    // shape fails the test.
                    ASSERT_EQ(out, want);
                }
            }
        }
    }
}

TEST(YuvBlit, UnknownSurfaceTypesWriteNothing) {
    const Planes p(16, 16);
    // None of these type values is accepted, so each call must leave every word at 7. The pitch of
    // 64 bytes equals 16 pixels.
    for (uint32_t type : {0u, 1u, 4u, 6u, 15u}) {
        std::vector<uint32_t> out(256, 7);
        YUV_blit_32bpp(out.data(), 0, 0, 64, p.set.data(), 0, 0, 16, 16, 16, 16, nullptr, type);
        EXPECT_EQ(out, std::vector<uint32_t>(256, 7)) << type;
    }
}

// The reader's copy: the whole picture with the file's scaling, colour order,
// grayscale and alpha.
class ReaderBlitTest : public ::testing::Test {
protected:
    // Writes a 21×11 file with one packet and opens it. It then overwrites the current plane set
    // (and alpha plane, if one exists) with random bytes, so the copy is checked against known
    // samples rather than decoded ones.
    OrvoReader* open(char revision, uint32_t video_flags, uint32_t open_flags) {
        fwtest::OrvoFileSpec spec;
        spec.revision = revision;
        spec.width = 21;
        spec.height = 11;
        spec.video_flags = video_flags;
        spec.packets = {fwtest::counting_packet(64, 1)};
        const std::string path = dir_.file("blit.orv");
        fwtest::write_file(path, fwtest::build_orvo(spec));
        OrvoReader* r = OrvoReaderOpen(path.c_str(), open_flags);
        if (!r) return nullptr;
        // Give the newest plane set distinct samples.
        auto& x = *fw::record_of(r);
        std::mt19937 rng(99);
        // The planes are laid out with luma_width as the row pitch, which the checks below use
        // instead of 21, followed by two chroma planes of chroma_width×chroma_height.
        const size_t luma = size_t{x.luma_width} * x.luma_height;
        for (size_t i = 0; i < luma + 2 * size_t{x.chroma_width} * x.chroma_height; ++i) {
            x.planes[x.plane_set][i] = static_cast<uint8_t>(rng());
        }
        if (x.alpha[x.plane_set]) {
            for (size_t i = 0; i < luma; ++i) x.alpha[x.plane_set][i] = static_cast<uint8_t>(rng());
        }
        return r;
    }
    fwtest::ScratchDir dir_;
};

TEST_F(ReaderBlitTest, CopiesTheWholePictureAsTheFileAsks) {
    struct Case {
        const char* name;
        char revision;
        uint32_t video_flags, open_flags, copy_flags;
        YuvKind kind;
        bool alpha;
    };
    // Revision g swaps the colour order and revision h does not. The two open flags differ only in
    // 0x100000, and without that flag the stored alpha is not copied. Video flag 0x40000000 reads
    // back as mode 4 and 0x20000000 as mode 2.
    const Case cases[] = {
        {"colour", 'i', 0, 0x8104000, 3, YuvKind::colour, false},
        {"old colour order", 'g', 0, 0x8104000, 3, YuvKind::old_colour, false},
        {"revision h keeps the order", 'h', 0, 0x8104000, 3, YuvKind::colour, false},
        {"grayscale", 'i', 0x20000, 0x8104000, 5, YuvKind::gray, false},
        {"type 5 with alpha", 'i', 0x100000, 0x8104000, 5, YuvKind::colour, true},
        {"type 5 without alpha plane", 'i', 0, 0x8104000, 5, YuvKind::colour, false},
        {"alpha stored, not wanted", 'i', 0x100000, 0x8004000, 5, YuvKind::colour, false},
        {"type 3 ignores alpha", 'i', 0x100000, 0x8104000, 3, YuvKind::colour, false},
        {"doubled both ways", 'i', 0x40000000, 0x8104000, 3, YuvKind::colour, false},
        {"interlaced", 'i', 0x20000000, 0x8104000, 3, YuvKind::colour, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OrvoReader* r = open(c.revision, c.video_flags, c.open_flags);
        ASSERT_NE(r, nullptr);
        const auto& x = *fw::record_of(r);
        const uint32_t mode = (r->flags >> 28) & 7;
        const ModeShape s = shape_of(mode);
        // These are the reader's output sizes after scaling, so the buffer fits the doubled
        // picture.
        const uint32_t w = r->width, h = r->height;
        for (bool bottom_up : {false, true}) {
            std::vector<uint32_t> out(w * h, 0xABABABAB);
            const int32_t pitch = static_cast<int32_t>(w * 4) * (bottom_up ? -1 : 1);
            // A result of 0 means the copy succeeded.
            EXPECT_EQ(OrvoReaderBlit(r, out.data(), pitch, h, 0, 0, c.copy_flags), 0u);
            const uint8_t* set = x.planes[x.plane_set];
            const uint8_t* alpha = x.alpha[x.plane_set];
            // The loop walks the 21×11 source picture and checks only the first output copy of
            // each pixel.
            for (uint32_t row = 0; row < 11; ++row) {
                for (uint32_t col = 0; col < 21; ++col) {
                    const uint8_t yv = set[row * x.luma_width + col];
                    const uint8_t c1 =
                        set[x.luma_width * x.luma_height + (row / 2) * x.chroma_width + col / 2];
                    const uint8_t c2 = set[x.luma_width * x.luma_height + x.chroma_width * x.chroma_height +
                                           (row / 2) * x.chroma_width + col / 2];
                    const uint32_t want =
                        expected_pixel(yv, c1, c2, c.alpha ? alpha[row * x.luma_width + col] : 0, c.kind);
                    const uint32_t out_row = row * s.row_step;
                    const uint32_t mem_row = bottom_up ? h - 1 - out_row : out_row;
                    ASSERT_EQ(out[mem_row * w + col * s.col_step], want)
                        << row << "," << col << " bu " << bottom_up;
                }
            }
        }
        OrvoReaderClose(r);
    }
}

}  // namespace
