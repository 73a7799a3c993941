// Plane decoder: round trips of random and hand-made planes against the
// picture the builder paints, the exact bit layout of chunks, the change mask,
// and damaged or hostile streams.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "common/plane/plane_decode.h"
#include "tests/plane/plane_builder.h"
#include "tests/plane/random_plane.h"

namespace {

using namespace fw;
using fwtest::PlaneBuilder;
using fwtest::RunPiece;

std::vector<uint8_t> random_plane(int w, int h, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> p(static_cast<size_t>(w) * h);
    for (uint8_t& v : p) v = static_cast<uint8_t>(rng());
    return p;
}

// Holds both the decoder's result and the picture it wrote, so tests can check the status, the
// bytes used and the pixels together.
struct Decoded {
    PlaneDecodeResult res;
    std::vector<uint8_t> picture;
};

// Decodes into a tightly packed w × h picture (pitch equals width), with scratch sized to the
// width. A null ref means there is no reference picture. folded is passed through unchanged as
// folded_colors.
Decoded decode(const std::vector<uint8_t>& bits, int w, int h, const uint8_t* ref, bool folded = false) {
    PlaneScratch scratch(w);
    Decoded d;
    // Prefilled with 0xEE so any pixel the decoder never writes shows up as a mismatch against the
    // builder's expected picture, unless that picture happens to hold 0xEE there too.
    d.picture.assign(static_cast<size_t>(w) * h, 0xEE);
    PlaneDecodeArgs a;
    a.width = w;
    a.height = h;
    a.pitch = w;
    a.dst = d.picture.data();
    a.ref = ref;
    a.folded_colors = folded;
    d.res = plane_decode(bits, a, scratch);
    return d;
}

// Round-trips random block mixes over several sizes, chunk thresholds and tree choices, with and
// without a reference picture.
TEST(PlaneDecode, RandomPlanesRoundTrip) {
    struct Case {
        int w, h;
        int chunk_threshold;
        bool repeat_any;
        bool random_trees;
        bool key_frame;
    };
    const Case cases[] = {
        {8, 8, 1, false, false, false},     {8, 64, 1, true, true, false},
        {8, 40, 512, false, true, true},    {16, 16, 1, false, false, false},
        {64, 48, 512, true, true, false},   {64, 48, 1, false, true, true},
        {136, 72, 512, false, true, false}, {136, 72, 700, true, false, false},
        {256, 32, 200, false, true, true},
    };
    // The seed runs on across all cases: nine cases with four repetitions each use seeds 100 to
    // 135, so no two planes share one.
    uint32_t seed = 100;
    for (const Case& c : cases) {
        for (int rep = 0; rep < 4; ++rep, ++seed) {
            SCOPED_TRACE(testing::Message()
                         << c.w << "x" << c.h << " threshold " << c.chunk_threshold << " seed " << seed);
            std::mt19937 rng(seed);
            const auto ref = random_plane(c.w, c.h, seed);
            // A key frame gives the builder no reference, and mix.reference is cleared to match,
            // so no block type that needs a reference is chosen.
            PlaneBuilder b(c.w, c.h, c.key_frame ? nullptr : ref.data());
            b.chunk_threshold = c.chunk_threshold;
            b.repeat_any = c.repeat_any;
            if (c.random_trees) fwtest::random_trees(b, rng);
            fwtest::BlockMix mix;
            mix.reference = !c.key_frame;
            fwtest::random_blocks(b, c.w, c.h, rng, mix);
            const auto bits = b.finish();
            ASSERT_FALSE(bits.empty());
            const Decoded d = decode(bits, c.w, c.h, c.key_frame ? nullptr : ref.data());
            ASSERT_EQ(d.res.status, PlaneStatus::ok) << plane_status_text(d.res.status);
            // The decoder must report every byte as used, final padding included, so a caller can
            // find where the next data begins.
            EXPECT_EQ(d.res.bytes_used, bits.size());
            ASSERT_EQ(d.picture, b.expected());
        }
    }
}

TEST(PlaneDecode, RunBlocksEndingAt63And64) {
    // Turns a list of run lengths into pieces. Each piece gets as many consecutive colors as its
    // length, counting up from 10, and even lengths set the piece's flag.
    auto runs_of = [](std::vector<int> lens) {
        std::vector<RunPiece> runs;
        uint8_t c = 10;
        for (int len : lens) {
            RunPiece r{len, len % 2 == 0, {}};
            for (int i = 0; i < len; ++i) r.colors.push_back(c++);
            runs.push_back(r);
        }
        return runs;
    };
    struct Case {
        std::vector<int> lens;
        bool last_color;  // the runs reach 63: one more color for the last position
    };
    // The lengths sum to 16·3+15 = 63, 64, 63, 62+2 = 64 and 1+16·3+14 = 63. last_color is set
    // exactly where the sum is 63.
    const Case cases[] = {
        {{16, 16, 16, 15}, true},
        {{16, 16, 16, 16}, false},
        {std::vector<int>(63, 1), true},
        {[] {
             std::vector<int> v(62, 1);
             v.push_back(2);
             return v;
         }(),
         false},
        {{1, 16, 16, 16, 14}, true},
    };
    // Each case is repeated with three values of the run's first argument.
    for (int p : {0, 7, 15}) {
        for (const Case& c : cases) {
            PlaneBuilder b(16, 8);
            // -1 asks for no trailing color when the runs already cover all 64 positions.
            b.run(p, runs_of(c.lens), c.last_color ? 200 : -1);
            b.fill(3);  // the next block's data must start where the run block ended
            const auto bits = b.finish();
            const Decoded d = decode(bits, 16, 8, nullptr);
            ASSERT_EQ(d.res.status, PlaneStatus::ok) << plane_status_text(d.res.status);
            EXPECT_EQ(d.res.bytes_used, bits.size());
            EXPECT_EQ(d.picture, b.expected());
        }
    }
}

TEST(PlaneDecode, TransformBlocksWrapAroundInsteadOfClamping) {
    // Flat blocks: only a DC. At q = 0 a DC of 8x gives x; at q = 15 a DC of
    // 100 gives 550, stored as 550 - 512 = 38.
    struct Case {
        bool intra;
        int ref;  // flat reference sample (inter)
        int q;
        int dc;
        int expect;
    };
    // Worked rows: 2047 at q = 0 gives 255.875, about 256, which wraps to 0 instead of clamping to
    // 255. Inter 250 + 80/8 = 260 wraps to 4, and 10 - 160/8 = -10 wraps to 246. A zero DC leaves
    // 128 unchanged at q = 3.
    const Case cases[] = {
        {true, 0, 0, 8 * 200, 200}, {true, 0, 0, 2047, 0},     {true, 0, 15, 100, 38},
        {false, 250, 0, 80, 4},     {false, 10, 0, -160, 246}, {false, 128, 3, 0, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.intra ? "intra" : "inter") << " q " << c.q << " dc " << c.dc);
        // The flat reference is built for every case, so the intra cases also pass a reference, of
        // value 0.
        std::vector<uint8_t> ref(64, static_cast<uint8_t>(c.ref));
        PlaneBuilder b(8, 8, ref.data());
        // Only coef[0] is set, so each block is flat.
        int16_t coef[64] = {};
        coef[0] = static_cast<int16_t>(c.dc);
        if (c.intra)
            b.intra(coef, c.q);
        else
            b.inter(0, 0, coef, c.q);
        const auto bits = b.finish();
        ASSERT_FALSE(bits.empty());
        const Decoded d = decode(bits, 8, 8, ref.data());
        ASSERT_EQ(d.res.status, PlaneStatus::ok) << plane_status_text(d.res.status);
        EXPECT_EQ(d.picture, std::vector<uint8_t>(64, static_cast<uint8_t>(c.expect)));
        EXPECT_EQ(d.picture, b.expected());
    }
}

TEST(PlaneDecode, ResidueDataStopsAfterItsOperationCount) {
    // The RUN block after each residue block reads its own bits from exactly
    // where the residue data stopped.
    int16_t diff[64] = {};
    // Every third coefficient gets a value between -27 and 27. The two lines after it set
    // positions 1 and 63 to the extremes ±255.
    for (int i = 0; i < 64; i += 3) diff[i] = static_cast<int16_t>((i % 7) * 9 - 27);
    diff[63] = -255;
    diff[1] = 255;
    // Each m is handed to residue as its last argument, from zero up to 127.
    for (int m : {0, 1, 2, 7, 40, 127}) {
        SCOPED_TRACE(m);
        const auto ref = random_plane(16, 8, 12);
        PlaneBuilder b(16, 8, ref.data());
        // The first two arguments are the motion (compare residue(4, -5) in the block-record
        // test). Copying from 8 pixels to the right stays inside a 16-wide plane.
        b.residue(8, 0, diff, m);
        // Four pieces of 16 cover all 64 positions, so no trailing color is given.
        b.run(5,
              {{16, true, {1}}, {16, false, std::vector<uint8_t>(16, 2)}, {16, true, {3}}, {16, true, {4}}});
        const auto bits = b.finish();
        ASSERT_FALSE(bits.empty());
        const Decoded d = decode(bits, 16, 8, ref.data());
        ASSERT_EQ(d.res.status, PlaneStatus::ok) << plane_status_text(d.res.status);
        EXPECT_EQ(d.res.bytes_used, bits.size());
        EXPECT_EQ(d.picture, b.expected());
    }
}

TEST(PlaneDecode, UnusedBundlesSendCountZeroOnceAtTheFirstRow) {
    // 16 x 16, FILL blocks only. Every count field is 10 bits here.
    PlaneBuilder b(16, 16);
    b.fill(1);
    b.fill(2);
    b.fill(3);
    b.fill(4);
    const auto bits = b.finish();
    // Trees 23 x 4; row 0: nine counts, types (flag, literal, literal) and two
    // colors; row 1: only the types and colors counts are due again.
    const uint64_t expect = 92 + 9 * 10 + 9 + 17 + 10 + 9 + 10 + 17;
    EXPECT_EQ(b.bits, expect);
    const Decoded d = decode(bits, 16, 16, nullptr);
    ASSERT_EQ(d.res.status, PlaneStatus::ok);
    EXPECT_EQ(d.picture, b.expected());
}

// The 48 × 32 plane has 6 × 4 block positions. Each scaled block takes two columns and, through
// its lower half, the same two columns of the next row.
TEST(PlaneDecode, ScaledBlocksOfEverySubType) {
    const int w = 48, h = 32;
    const auto ref = random_plane(w, h, 1);
    PlaneBuilder b(w, h, ref.data());
    std::mt19937 rng(4);
    // Row 0 is filled by three scaled blocks at columns 0–1, 2–3 and 4–5.
    b.scaled_fill(77);
    // The callback writes the scaled sub-block's content through the builder, using the shared
    // rng.
    b.scaled(kBlockRun, [&](uint8_t* s) { fwtest::random_content(b, rng, kBlockRun, s, 8); });
    b.scaled(kBlockRaw, [&](uint8_t* s) { fwtest::random_content(b, rng, kBlockRaw, s, 8); });
    // row 1: lower halves announced automatically
    b.skip();
    b.scaled(kBlockPattern, [&](uint8_t* s) { fwtest::random_content(b, rng, kBlockPattern, s, 8); });
    b.skip();
    // Columns 4–5 of row 2; its lower half fills the end of row 3.
    b.scaled_fill(5);  // last possible column
    // Row 3, column 0: the source block starts at x = 8, y = 16, inside the plane. The fill after
    // it takes column 3, between the two lower halves.
    b.motion(8, -8);   // row 3
    b.fill(9);
    const auto bits = b.finish();
    const Decoded d = decode(bits, w, h, ref.data());
    ASSERT_EQ(d.res.status, PlaneStatus::ok) << plane_status_text(d.res.status);
    EXPECT_EQ(d.picture, b.expected());
}

TEST(PlaneDecode, ChangeMaskMarksEveryNonSkipBlock) {
    // Luma: 32 x 32 (4 x 4 blocks, 2 x 2 mask cells); chroma: 16 x 16 (one cell per block).
    struct Case {
        PlaneKind kind;
        int w, h;
        std::vector<uint8_t> mask;
    };
    const Case cases[] = {
        {PlaneKind::luma, 32, 32, {0, 1, 1, 0}},
        {PlaneKind::chroma, 16, 16, {0, 1, 1, 0}},
    };
    for (const Case& c : cases) {
        const auto ref = random_plane(c.w, c.h, 2);
        PlaneBuilder b(c.w, c.h, ref.data());
        // Block columns and rows: 4 × 4 for luma, 2 × 2 for chroma.
        const int bw = c.w / 8, bh = c.h / 8;
        for (int i = 0; i < bw * bh; ++i) {
            const int bx = i % bw, by = i / bw;
            // A luma cell covers 2 × 2 blocks. For example, block i = 6 (bx = 2, by = 1) falls in
            // cell 0·2 + 1 = 1. A chroma cell is a single block, so the cell equals i.
            const int cell = c.kind == PlaneKind::luma ? (by / 2) * 2 + bx / 2 : by * 2 + bx;
            // Blocks in marked cells get a fill colored by their index, so neighbors differ. All
            // the others are skips, which must leave their cell at 0.
            if (c.mask[static_cast<size_t>(cell)])
                b.fill(static_cast<uint8_t>(i));
            else
                b.skip();
        }
        const auto bits = b.finish();
        PlaneScratch scratch(c.w);
        std::vector<uint8_t> out(static_cast<size_t>(c.w) * c.h);
        // The mask starts at zero, so only cells the decoder sets can become 1. mask_pitch is 2
        // cells per row.
        std::vector<uint8_t> mask(4, 0);
        PlaneDecodeArgs a;
        a.width = c.w;
        a.height = c.h;
        a.pitch = c.w;
        a.dst = out.data();
        a.ref = ref.data();
        a.change_mask = mask.data();
        a.mask_pitch = 2;
        a.kind = c.kind;
        ASSERT_EQ(plane_decode(bits, a, scratch).status, PlaneStatus::ok);
        EXPECT_EQ(mask, c.mask);
    }
    // A scaled block marks both areas on both of its rows.
    PlaneBuilder b(16, 16);
    b.scaled_fill(4);
    const auto bits = b.finish();
    PlaneScratch scratch(16);
    std::vector<uint8_t> out(256), mask(4, 0);
    PlaneDecodeArgs a;
    a.width = a.height = 16;
    a.pitch = 16;
    a.dst = out.data();
    a.change_mask = mask.data();
    a.mask_pitch = 2;
    a.kind = PlaneKind::chroma;
    ASSERT_EQ(plane_decode(bits, a, scratch).status, PlaneStatus::ok);
    EXPECT_EQ(mask, (std::vector<uint8_t>{1, 1, 1, 1}));
}

TEST(PlaneDecode, EveryCutOfAStreamIsTruncatedUnlessOnlyPaddingIsLost) {
    const int w = 32, h = 24;
    const auto ref = random_plane(w, h, 8);
    PlaneBuilder b(w, h, ref.data());
    std::mt19937 rng(8);
    fwtest::random_trees(b, rng);
    fwtest::random_blocks(b, w, h, rng, fwtest::BlockMix{});
    const auto bits = b.finish();
    for (size_t cut = 0; cut < bits.size(); ++cut) {
        const std::vector<uint8_t> part(bits.begin(), bits.begin() + static_cast<ptrdiff_t>(cut));
        const Decoded d = decode(part, w, h, ref.data());
        const PlaneStatus expect = cut * 8 >= b.bits ? PlaneStatus::ok : PlaneStatus::truncated;
        ASSERT_EQ(d.res.status, expect) << "cut " << cut << ": " << plane_status_text(d.res.status);
    }
}

// Hand-made damaged planes: each builds one small plane with a fault.
TEST(PlaneDecode, DamagedPlanesFailWithTheirError) {
    // build writes the faulty plane into the builder, and expect is the one status the decoder
    // must return for it.
    struct Case {
        const char* name;
        int w, h;
        bool with_ref;
        std::function<void(PlaneBuilder&)> build;
        PlaneStatus expect;
    };
    // Appends a bare block type to the current row's type list, with no data for the block.
    auto push_type = [](PlaneBuilder& b, uint8_t t) { b.row().types.push_back(t); };
    const Case cases[] = {
        {"motion left of the plane", 16, 8, true,
         [](PlaneBuilder& b) {
             // At column 0 a horizontal motion of -1 reads one pixel left of the plane.
             b.motion(-1, 0);
             b.skip();
         },
         PlaneStatus::bad_motion},
        {"motion below the plane", 16, 16, true,
         [](PlaneBuilder& b) {
             // Three skips take three of the 2 × 2 blocks. The motion at the bottom-right block
             // then reads one row below the plane.
             b.skip();
             b.skip();
             b.skip();
             b.motion(0, 1);
         },
         PlaneStatus::bad_motion},
        {"skip without reference", 8, 8, false, [](PlaneBuilder& b) { b.skip(); }, PlaneStatus::no_reference},
        {"block type 10", 8, 8, false,
         [&](PlaneBuilder& b) {
             // Type value 10, with no bundle data and no painted content, is refused as a block
             // type.
             b.custom(
                 10, [] {}, [](uint8_t*, int) {});
         },
         PlaneStatus::bad_block_type},
        {"scaled at the last column", 24, 16, false,
         [](PlaneBuilder& b) {
             // 24 pixels wide means three columns. After two fills the scaled block starts at the
             // last column and has no room for its right half.
             b.fill(0);
             b.fill(0);
             b.custom(
                 kBlockScaled,
                 [&] {
                     b.row().sub.push_back(kBlockFill);
                     b.row().colors.push_back(1);
                 },
                 [](uint8_t*, int) {});
         },
         PlaneStatus::bad_scaled},
        {"scaled on the last row", 16, 8, false,
         [](PlaneBuilder& b) {
             // A 16 × 8 plane has one block row, so the scaled block has no row below for its
             // lower half.
             b.custom(
                 kBlockScaled,
                 [&] {
                     b.row().sub.push_back(kBlockFill);
                     b.row().colors.push_back(1);
                 },
                 [](uint8_t*, int) {}, 2);
         },
         PlaneStatus::bad_scaled},
        {"scaled lower half without upper half", 16, 16, false,
         [&](PlaneBuilder& b) {
             // The two fills complete row 0, so a scaled type on row 1 sits where only a lower
             // half could go, and there is no upper half above it.
             b.fill(0);
             b.fill(0);
             b.custom(
                 kBlockScaled, [] {}, [](uint8_t*, int) {}, 2);
         },
         PlaneStatus::bad_scaled},
        {"lower half of a scaled block overwritten", 16, 16, false,
         [&](PlaneBuilder& b) {
             // With auto_lower off, the builder does not announce the lower halves. Row 1's two
             // fills then land on the positions the scaled block of row 0 covers.
             b.auto_lower = false;
             b.scaled_fill(3);
             b.fill(0);
             b.fill(0);
         },
         PlaneStatus::bad_scaled},
        {"scaled sub-type MOTION", 16, 16, false,
         [&](PlaneBuilder& b) {
             // MOTION is given as the scaled block's sub-type, which the decoder refuses as a
             // block type.
             b.custom(
                 kBlockScaled, [&] { b.row().sub.push_back(kBlockMotion); }, [](uint8_t*, int) {}, 2);
             push_type(b, kBlockScaled);
         },
         PlaneStatus::bad_block_type},
        {"fill without a color", 8, 8, false,
         [](PlaneBuilder& b) {
             // A fill that pushes no color leaves the colors bundle empty when the block reads it.
             b.custom(
                 kBlockFill, [] {}, [](uint8_t*, int) {});
         },
         PlaneStatus::bundle_exhausted},
        {"too few block types", 16, 8, false, [](PlaneBuilder& b) { b.fill(1); },
         PlaneStatus::bundle_exhausted},
        {"runs past 64 positions", 8, 8, false,
         [](PlaneBuilder& b) {
             // The run lengths sum to 16+16+16+12+16 = 76, past the 64 positions of a block.
             b.run(0, {{16, true, {1}}, {16, true, {2}}, {16, true, {3}}, {12, true, {4}}, {16, true, {5}}});
         },
         PlaneStatus::bad_data},
        {"list tree with a repeated value", 8, 8, false,
         [](PlaneBuilder& b) {
             b.fill(1);
             // The colors tree lists the value 3 twice.
             b.trees[PlaneBuilder::kColors] = fwtest::TreeChoice::make_list(2, {3, 3});
         },
         PlaneStatus::bad_tree},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto ref = random_plane(c.w, c.h, 5);
        PlaneBuilder b(c.w, c.h, c.with_ref ? ref.data() : nullptr);
        c.build(b);
        std::vector<uint8_t> bits = b.finish();
        // An empty result from finish means the builder refused the plane. Only the repeated-value
        // list case does that here.
        if (bits.empty()) {
            // The builder refuses to write a bad list: write it by hand.
            BitWriter w;
            // Identity trees for every bundle before the colors, so the decoder reaches the colors
            // tree. The fields after it list 3 twice, and the stream ends there.
            for (int i = 0; i < PlaneBuilder::kColors; ++i) write_tree_identity(w);
            w.put(2, 4);
            w.put(1, 1);
            w.put(1, 3);
            w.put(3, 4);
            w.put(3, 4);
            w.align();
            bits = w.bytes();
        }
        const Decoded d = decode(bits, c.w, c.h, c.with_ref ? ref.data() : nullptr);
        EXPECT_EQ(d.res.status, c.expect) << plane_status_text(d.res.status);
    }
}

TEST(PlaneDecode, BadGeometryIsRefused) {
    struct Case {
        int w, h, scratch_w;
        ptrdiff_t pitch;
    };
    // Each row has one fault: zero width, a width of 12 or a height of 12, scratch narrower than
    // the plane, a pitch smaller than the width, or a negative width.
    const Case cases[] = {{0, 8, 8, 8},   {12, 8, 16, 16}, {8, 12, 8, 8},
                          {16, 8, 8, 16}, {16, 8, 16, 8},  {-8, 8, 8, 8}};
    // The bits are never reached, since geometry is checked first. 64 zero bytes keep the buffer
    // non-empty.
    std::vector<uint8_t> out(1024), bits(64, 0);
    for (const Case& c : cases) {
        PlaneScratch scratch(c.scratch_w);
        PlaneDecodeArgs a;
        a.width = c.w;
        a.height = c.h;
        a.pitch = c.pitch;
        a.dst = out.data();
        EXPECT_EQ(plane_decode(bits, a, scratch).status, PlaneStatus::bad_geometry) << c.w << "x" << c.h;
    }
}

TEST(PlaneDecode, RandomBytesNeverEscapeThePlane) {
    // The decode must end with some status and touch nothing outside its planes
    // (the sanitizer builds check the accesses).
    std::mt19937 rng(77);
    const int w = 24, h = 24;
    const auto ref = random_plane(w, h, 3);
    PlaneScratch scratch(w);
    for (int i = 0; i < 3000; ++i) {
        std::vector<uint8_t> bits(rng() % 400);
        for (uint8_t& v : bits) v = static_cast<uint8_t>(rng() & rng());  // zero-heavy: more valid counts
        std::vector<uint8_t> out(static_cast<size_t>(w) * h);
        PlaneDecodeArgs a;
        a.width = w;
        a.height = h;
        a.pitch = w;
        a.dst = out.data();
        // Alternates between having a reference and having none, so both the reference checks and
        // the reference paths meet random data.
        a.ref = i % 2 ? ref.data() : nullptr;
        const PlaneDecodeResult r = plane_decode(bits, a, scratch);
        // Whatever the status, bytes_used must never pass the input length.
        EXPECT_LE(r.bytes_used, bits.size());
    }
}

}  // namespace

// The block record lists every position's type, the sub-type of scaled
// blocks on all four of their positions and the motion of copied blocks; the
// picture is the same as without the record.
TEST(PlaneDecode, BlockRecordNamesEveryPosition) {
    const int w = 48, h = 16;  // 6 x 2 blocks
    const auto ref = random_plane(w, h, 9);
    PlaneBuilder b(w, h, ref.data());
    // A DC and one further coefficient, so the transform blocks are not flat.
    const int16_t coef[64] = {3, 1};
    // Eight row bytes, each with a single bit set, for the pattern block.
    const uint8_t rows[8] = {1, 2, 4, 8, 16, 32, 64, 128};
    // Row 0: SKIP, MOTION(-2, 3), SCALED FILL (2 positions), INTER(1, 2), PATTERN.
    b.skip();
    b.motion(-2, 3);
    b.scaled_fill(9);
    b.inter(1, 2, coef, 2);
    b.pattern(1, 200, rows);
    // Row 1: RESIDUE(4, -5), FILL, (lower half of the scaled block), INTRA, SKIP.
    const int16_t diff[64] = {2};
    b.residue(4, -5, diff, 0);
    b.fill(30);
    b.intra(coef, 3);
    b.skip();
    const auto bits = b.finish();

    PlaneScratch scratch(w);
    std::vector<uint8_t> out(static_cast<size_t>(w) * h);
    // Sentinel values in every entry, so any field the decoder leaves unwritten fails the checks
    // below.
    std::vector<PlaneBlockInfo> blocks(12, PlaneBlockInfo{0xEE, 0xEE, 99, 99});
    PlaneDecodeArgs a;
    a.width = w;
    a.height = h;
    a.pitch = w;
    a.dst = out.data();
    a.ref = ref.data();
    a.blocks = blocks.data();
    ASSERT_EQ(plane_decode(bits, a, scratch).status, PlaneStatus::ok);
    EXPECT_EQ(out, b.expected());

    struct Want {
        uint8_t type, sub;
        int dx, dy;
    };
    // The scaled block shows up at indices 2, 3, 8 and 9, all four of its positions. Blocks
    // without motion must report 0, 0, and blocks that are not scaled must report sub-type 0.
    const Want want[12] = {
        {kBlockSkip, 0, 0, 0},
        {kBlockMotion, 0, -2, 3},
        {kBlockScaled, kBlockFill, 0, 0},
        {kBlockScaled, kBlockFill, 0, 0},
        {kBlockInter, 0, 1, 2},
        {kBlockPattern, 0, 0, 0},
        {kBlockResidue, 0, 4, -5},
        {kBlockFill, 0, 0, 0},
        {kBlockScaled, kBlockFill, 0, 0},
        {kBlockScaled, kBlockFill, 0, 0},
        {kBlockIntra, 0, 0, 0},
        {kBlockSkip, 0, 0, 0},
    };
    for (size_t i = 0; i < 12; ++i) {
        SCOPED_TRACE(testing::Message() << "block " << i);
        EXPECT_EQ(blocks[i].type, want[i].type);
        EXPECT_EQ(blocks[i].sub_type, want[i].sub);
        EXPECT_EQ(blocks[i].dx, want[i].dx);
        EXPECT_EQ(blocks[i].dy, want[i].dy);
    }
}
