// Plane writer round trips: whatever valid decisions a plane gets, the
// decoder rebuilds from the written bytes exactly the reconstruction the
// writer produced, and consumes exactly the bytes it reported.
#include <gtest/gtest.h>

#include <random>

#include "tests/writer/writer_test_util.h"

namespace {

using namespace fw;
using fwtest::WriterCase;

struct RoundTripCase {
    int w, h;
    bool key_frame;
    int reps;
};

void expect_round_trip(WriterCase& c) {
    PlaneWriter writer;
    const PlaneWriteResult res = writer.write(c.job());
    ASSERT_EQ(res.status, PlaneWriteStatus::kOk);
    ASSERT_GT(res.bytes, 0u);
    ASSERT_EQ(res.bytes % 4, 0u);
    const fwtest::DecodedPlane d = fwtest::decode_written(c, res.bytes);
    ASSERT_EQ(d.res.status, PlaneStatus::ok) << plane_status_text(d.res.status);
    EXPECT_EQ(d.res.bytes_used, res.bytes);
    ASSERT_EQ(d.picture, c.recon_plane());
}

TEST(PlaneWriterRoundTrip, RandomDecisionsOfEveryType) {
    // 8-wide planes, odd block counts in both directions, planes whose
    // bundles hold several chunks (over 512 block types or colors).
    const RoundTripCase cases[] = {
        {8, 8, true, 4},     {8, 8, false, 4},     {8, 72, false, 4},   {16, 16, false, 6},
        {24, 40, false, 6},  {24, 40, true, 4},    {136, 72, false, 4}, {264, 136, false, 2},
        {264, 136, true, 2}, {256, 256, false, 1}, {40, 24, false, 6},
    };
    uint32_t seed = 1;
    for (const RoundTripCase& rc : cases) {
        for (int rep = 0; rep < rc.reps; ++rep, ++seed) {
            SCOPED_TRACE(testing::Message()
                         << rc.w << "x" << rc.h << (rc.key_frame ? " key" : "") << " seed " << seed);
            std::mt19937 rng(seed);
            WriterCase c(rc.w, rc.h);
            fwtest::textured_source(c, rng);
            fwtest::random_decisions(c, rng, rc.key_frame);
            expect_round_trip(c);
        }
    }
}

TEST(PlaneWriterRoundTrip, SeveralChunksInEveryBundle) {
    // 8192 blocks with many scaled areas and copies: every bundle collects
    // more than 512 values, so each is sent in several chunks, read at
    // different rows.
    std::mt19937 rng(4242);
    WriterCase c(1024, 512);
    fwtest::textured_source(c, rng);
    fwtest::DecisionMix mix;
    const int w[10] = {1, 10, 2, 2, 2, 4, 1, 4, 2, 0};
    std::copy(w, w + 10, mix.weight);
    fwtest::random_decisions(c, rng, false, mix);
    expect_round_trip(c);
}

TEST(PlaneWriterRoundTrip, SingleTypePlanes) {
    // Every block of one type: the bundles of the other types stay empty and
    // the trees see one-symbol histograms.
    uint32_t seed = 500;
    for (int type = 0; type < kBlockTypeCount; ++type) {
        SCOPED_TRACE(testing::Message() << "type " << type);
        fwtest::DecisionMix mix;
        std::fill(std::begin(mix.weight), std::end(mix.weight), 0);
        mix.weight[type] = 1;
        std::mt19937 rng(seed++);
        WriterCase c(48, 32);
        fwtest::textured_source(c, rng);
        fwtest::random_decisions(c, rng, false, mix);
        expect_round_trip(c);
    }
}

TEST(PlaneWriterRoundTrip, TransformReconstructionWrapsAround) {
    // Hard edges at a coarse quantiser ring past 0 and 255; INTER blocks add a
    // large correction to a bright or dark reference. The writer must store
    // the low 8 bits, as the decoder does.
    WriterCase c(32, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) {
            c.src(x, y) = ((x / 2 + y / 2) & 1) ? 255 : 0;
            c.ref(x, y) = (x < 16) ? 250 : 5;
        }
    for (int bx = 0; bx < 4; ++bx) {
        c.at(bx, 0) = BlockDecision{kBlockIntra, static_cast<uint16_t>(bx * 5), 0, 0};
        c.at(bx, 1) = BlockDecision{kBlockInter, static_cast<uint16_t>(bx * 4 + 3), 0, 0};
    }
    expect_round_trip(c);
    // The decoded picture is only a wrap test if something wrapped: a
    // clamped decoder would give 0 or 255 where these give the far end.
    int far_end = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) {
            const int s = c.src(x, y), r = c.recon[static_cast<size_t>(y) * c.pitch + x];
            far_end += std::abs(s - r) > 200;
        }
    EXPECT_GT(far_end, 0);
}

TEST(PlaneWriterRoundTrip, MotionReachesEveryPlaneEdge) {
    // Each block moved by the largest offsets that keep it inside the plane.
    for (int corner = 0; corner < 4; ++corner) {
        std::mt19937 rng(900 + corner);
        WriterCase c(40, 40);
        fwtest::random_samples(c.reference, rng);
        fwtest::random_samples(c.source, rng);
        const uint8_t types[] = {kBlockMotion, kBlockInter, kBlockResidue};
        for (int by = 0; by < 5; ++by)
            for (int bx = 0; bx < 5; ++bx) {
                BlockDecision& d = c.at(bx, by);
                d.type = types[(bx + by) % 3];
                d.param = d.type == kBlockResidue ? 127 : 15;
                d.motion_x =
                    static_cast<int8_t>(corner & 1 ? std::min(15, 32 - 8 * bx) : std::max(-15, -8 * bx));
                d.motion_y =
                    static_cast<int8_t>(corner & 2 ? std::min(15, 32 - 8 * by) : std::max(-15, -8 * by));
            }
        SCOPED_TRACE(corner);
        expect_round_trip(c);
    }
}

TEST(PlaneWriterRoundTrip, ColorChunkClosedEarlyToFitItsCountField) {
    // A plane 4040 wide: a row of RAW blocks gives 32320 colors, just inside
    // the 15-bit count field. Row 0 leaves 448 colors open (below 512), so
    // the chunk must close after row 0 rather than take row 1 as well.
    WriterCase c(4040, 16, 0);
    std::mt19937 rng(77);
    fwtest::random_samples(c.source, rng);
    fwtest::random_samples(c.reference, rng);
    for (int bx = 0; bx < c.bw(); ++bx) {
        c.at(bx, 0) = BlockDecision{static_cast<uint8_t>(bx < 7 ? kBlockRaw : kBlockSkip), 0, 0, 0};
        c.at(bx, 1) = BlockDecision{kBlockRaw, 0, 0, 0};
    }
    expect_round_trip(c);
}

TEST(PlaneWriterRoundTrip, ArbitraryDecisionsAreRefusedOrCodedExactly) {
    // Decisions made of random bytes: the writer either refuses them or codes
    // a plane the decoder rebuilds exactly; it never reaches outside its
    // buffers (the sanitizer builds check that).
    int coded = 0;
    for (uint32_t seed = 0; seed < 300; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        WriterCase c(8 * (1 + static_cast<int>(rng() % 4)), 8 * (1 + static_cast<int>(rng() % 4)));
        fwtest::textured_source(c, rng);
        for (BlockDecision& d : c.decisions) {
            // Mostly plausible values, sometimes anything.
            const bool wild = rng() % 8 == 0;
            d.type = static_cast<uint8_t>(wild ? rng() % 256 : rng() % 10);
            d.param = static_cast<uint16_t>(wild ? rng() : rng() % 16);
            d.motion_x = static_cast<int8_t>(wild ? rng() : rng() % 7 - 3);
            d.motion_y = static_cast<int8_t>(wild ? rng() : rng() % 7 - 3);
        }
        PlaneWriter writer;
        const PlaneWriteResult res = writer.write(c.job());
        if (res.status == PlaneWriteStatus::kInvalidJob) continue;
        ASSERT_EQ(res.status, PlaneWriteStatus::kOk);
        ++coded;
        const fwtest::DecodedPlane d = fwtest::decode_written(c, res.bytes);
        ASSERT_EQ(d.res.status, PlaneStatus::ok) << plane_status_text(d.res.status);
        ASSERT_EQ(d.picture, c.recon_plane());
    }
    EXPECT_GT(coded, 10);  // the test must reach the coder, not only the checks
}

}  // namespace
