// The built-in FILL-block coder: its plane bitstream bit for bit on small
// planes, its reconstruction, and whole files made with it.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <vector>

#include "common/plane/plane_decode.h"
#include "orvomake.h"
#include "orvomake/session/fill_plane.h"
#include "orvomake/session/frame_coder.h"
#include "orvomake/session/session.h"
#include "tests/session/orvo_read_back.h"
#include "tests/session/session_test_support.h"
#include "tests/support/test_env.h"

namespace {

// Least-significant-bit-first packing of expected fields.
struct Bits {
    // Grows by four zero bytes at a time, so the expected stream is always a whole number of
    // 32-bit words, as the padding loops below also assume.
    std::vector<uint8_t> bytes;
    uint64_t count = 0;
    // Appends the low n bits of v, least significant first: bit number count lands in byte count /
    // 8 at position count % 8; for example put(6, 4) on an empty stream sets bits 1 and 2 of byte
    // 0.
    void put(uint32_t v, int n) {
        for (int i = 0; i < n; ++i, ++count) {
            // A new word is added exactly when count reaches a multiple of 32, before its first
            // bit is set.
            if (count % 32 == 0) bytes.resize(bytes.size() + 4, 0);
            if ((v >> i) & 1) bytes[count / 8] |= static_cast<uint8_t>(1u << (count % 8));
        }
    }
};

// Each pair is an argument and the width CountFieldBits must return for it: 512 still fits in 10
// bits while 513 needs 11, and 16384 and 1 << 20 both give 15.
TEST(FillPlane, CountFieldWidths) {
    const std::pair<uint32_t, int> cases[] = {{0, 9},   {1, 10},    {512, 10},   {513, 11},
                                              {64, 10}, {1536, 11}, {16384, 15}, {1u << 20, 15}};
    for (auto [n, bits] : cases) EXPECT_EQ(fw::CountFieldBits(n), bits) << n;
}

TEST(FillPlane, BitstreamOfOneBlockAndOfTwoRows) {
    // 8 x 8: one block of mean 0x5A (values 0x50..0x63, mean 89.5 rounds to 90).
    std::vector<uint8_t> one(64);
    // Three full cycles of 0..19 and then 0..3 on top of 0x50, so the samples are not flat and the
    // single FILL color has a nonzero error.
    for (int i = 0; i < 64; ++i) one[i] = static_cast<uint8_t>(0x50 + (i % 20));
    uint32_t sum = 0;
    for (uint8_t v : one) sum += v;
    // Adding 32 before dividing by 64 rounds the average of the 64 samples to the nearest integer,
    // halves upward.
    const uint32_t mean = (sum + 32) / 64;
    Bits want;
    // 23 fields of 4 bits: 92 bits before the block types.
    for (int t = 0; t < 23; ++t) want.put(0, 4);      // trees: table 0
    want.put(1, 10), want.put(1, 1), want.put(6, 4);  // block types: one FILL, repeated
    want.put(0, 9);                                   // sub-block types: none
    // The color is written high nibble first, then low nibble, 4 bits each.
    want.put(1, 10), want.put(0, 1), want.put(mean >> 4, 4), want.put(mean & 15, 4);  // one color
    for (int w : {10, 10, 10, 10, 10, 10}) want.put(0, w);  // the other bundles end at once
    while (want.count % 32) want.put(0, 1);
    // 92 + 15 + 9 + 19 + 60 = 195 bits, padded to 224 bits, which is 7 words or 28 bytes.
    EXPECT_EQ(want.bytes.size(), 28u);

    // out is larger than the 28 expected bytes, so the length comes from the return value and out
    // is cut down to it before the comparison.
    std::vector<uint8_t> out(70), recon(64);
    uint64_t error = 0;
    ASSERT_EQ(fw::FillPlaneEncode(one.data(), 8, 8, out, recon.data(), error), 28u);
    out.resize(28);
    EXPECT_EQ(out, want.bytes);
    uint64_t sad = 0;
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(recon[i], mean);
        sad += static_cast<uint64_t>(std::abs(int(one[i]) - int(mean)));
    }
    // The reported error is the sum of absolute differences between source and reconstruction.
    EXPECT_EQ(error, sad);

    // 16 x 16, four flat blocks 10, 20 / 30, 40: the second row carries only
    // its block types and colors.
    std::vector<uint8_t> four(256);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            four[y * 16 + x] = static_cast<uint8_t>(10 + 10 * (x / 8) + 20 * (y / 8));
    Bits w2;
    for (int t = 0; t < 23; ++t) w2.put(0, 4);
    // The count field now says 2, for the two blocks of the row.
    w2.put(2, 10), w2.put(1, 1), w2.put(6, 4);
    w2.put(0, 10);  // sub-block types: none, in L(16 / 16) = 10 bits
    // Two colors follow: 10 as nibbles 0 and 10, then 20 = 0x14 as 1 and 4.
    w2.put(2, 10), w2.put(0, 1), w2.put(0, 4), w2.put(10, 4), w2.put(1, 4), w2.put(4, 4);
    for (int w : {10, 10, 10, 10, 10, 10}) w2.put(0, w);
    // The second row repeats no tree fields, no sub-block types and no ending bundles: only its
    // block types and colors.
    w2.put(2, 10), w2.put(1, 1), w2.put(6, 4);
    // 30 = 0x1E as nibbles 1 and 14, 40 = 0x28 as 2 and 8.
    w2.put(2, 10), w2.put(0, 1), w2.put(1, 4), w2.put(14, 4), w2.put(2, 4), w2.put(8, 4);
    while (w2.count % 32) w2.put(0, 1);
    std::vector<uint8_t> out2(282), recon2(256);
    // error still holds the first plane's nonzero sum here; expecting 0 below shows the encoder
    // sets it rather than adding to it.
    const uint32_t n = fw::FillPlaneEncode(four.data(), 16, 16, out2, recon2.data(), error);
    ASSERT_EQ(n, w2.bytes.size());
    out2.resize(n);
    EXPECT_EQ(out2, w2.bytes);
    // Flat blocks are rebuilt exactly, so the reconstruction equals the source.
    EXPECT_EQ(recon2, four);
    EXPECT_EQ(error, 0u);
}

// The plane decoder rebuilds exactly the coder's reconstruction, and finds
// the plane's end where the coder put it.
TEST(FillPlane, DecoderOutputEqualsReconstruction) {
    const std::pair<uint32_t, uint32_t> sizes[] = {{8, 8}, {16, 8}, {8, 24}, {24, 40}, {136, 64}, {960, 544}};
    // A fixed seed makes the random planes the same on every run.
    std::mt19937 rng(7);
    for (auto [w, h] : sizes) {
        // The same bitstream is decoded both as luma and as chroma, and each must give the coder's
        // reconstruction.
        for (fw::PlaneKind kind : {fw::PlaneKind::luma, fw::PlaneKind::chroma}) {
            SCOPED_TRACE(testing::Message() << w << "x" << h);
            // The output buffer is 1.1 times the plane size, enough room for random planes of
            // these sizes.
            std::vector<uint8_t> src(size_t{w} * h), recon(src.size()), out(src.size() * 11 / 10);
            for (auto& v : src) v = static_cast<uint8_t>(rng());
            uint64_t error = 0;
            const uint32_t n = fw::FillPlaneEncode(src.data(), w, h, out, recon.data(), error);
            ASSERT_GT(n, 0u);
            // Prefilled with 0x55, so a sample the decoder leaves unwritten is very likely to
            // differ from the reconstruction.
            std::vector<uint8_t> decoded(src.size(), 0x55);
            fw::PlaneScratch scratch(static_cast<int>(w));
            fw::PlaneDecodeArgs args;
            args.width = static_cast<int>(w);
            args.height = static_cast<int>(h);
            args.pitch = w;
            args.dst = decoded.data();
            args.kind = kind;
            const auto result = fw::plane_decode(std::span<const uint8_t>(out.data(), n), args, scratch);
            ASSERT_EQ(result.status, fw::PlaneStatus::ok);
            // The decoder must consume exactly the n bytes the coder wrote, no more and no fewer.
            EXPECT_EQ(result.bytes_used, n);
            EXPECT_TRUE(decoded == recon);
        }
    }
}

TEST(FillPlane, RefusesAnOutputBufferTooSmall) {
    // The plane needs 28 bytes; only 24 are offered, the rest is a guard.
    std::vector<uint8_t> plane(64, 7), out(32, 0xCC), recon(64);
    uint64_t error = 0;
    EXPECT_EQ(
        fw::FillPlaneEncode(plane.data(), 8, 8, std::span<uint8_t>(out.data(), 24), recon.data(), error), 0u);
    for (size_t i = 24; i < out.size(); ++i) EXPECT_EQ(out[i], 0xCC) << i;
}

TEST(FillPlane, FillCoderMakesCompleteFiles) {
    fwtest::ScratchDir dir;
    // Installs the FILL coder for this session only; the previous coder is put back after close.
    const fw::BatchCoder previous = fw::SetBatchCoder(fw::FillCoderCompressBatch);
    fwtest::g_script = {};
    const std::string name = dir.file("fill.orv");
    const uint32_t w = 17, h = 9;
    // Option 1000 is the code that sets the alpha flag in the session tests, which is why alpha
    // planes are checked below.
    OrvoMakeSession* s =
        OrvoMake(name.c_str(), w * 4, w, h, 3, 0, 1000, 25, 1, 0, nullptr, 2, fwtest::capture_callback);
    ASSERT_NE(s, nullptr);
    for (int i = 0; i < 3; ++i) {
        const auto px = fwtest::gray_frame(w, h, 10 * i);
        OrvoMakePutVideo(s, 1000, 5000, i == 0, px.data());
    }
    // Gray frames are flat, so every FILL block matches its source exactly.
    EXPECT_EQ(fw::session_of(s)->frame_error[0], 0u);  // flat frames: every block is exact
    ASSERT_GT(OrvoMakeClose(s, 0), 0u);
    fw::SetBatchCoder(previous);

    const auto f = fwtest::read_orvo(name);
    ASSERT_EQ(f.packets.size(), 3u);
    // Luma and alpha 24 x 16, chroma 16 x 8: the sizes the plane coder gives.
    std::vector<uint8_t> luma(24 * 16), chroma(16 * 8), out(1024), recon(24 * 16);
    uint64_t error = 0;
    // Zero planes of the padded sizes are enough: a flat plane's FILL stream length depends only
    // on the plane size, because each color takes a fixed 4 + 4 bits, so these lengths fit any
    // gray frame's planes.
    const uint32_t luma_bytes = fw::FillPlaneEncode(luma.data(), 24, 16, out, recon.data(), error);
    const uint32_t chroma_bytes = fw::FillPlaneEncode(chroma.data(), 16, 8, out, recon.data(), error);
    for (const auto& p : f.packets) {
        EXPECT_TRUE(p.framing_ok);
        EXPECT_EQ(p.y.size(), luma_bytes);
        EXPECT_EQ(p.alpha.size(), luma_bytes);
        // Cr and Cb carry no length fields and read_orvo splits the rest in half, so only their
        // sum is checked.
        EXPECT_EQ(p.cr.size() + p.cb.size(), 2u * chroma_bytes);
    }
    std::vector<std::string> first_frame;
    for (const auto& e : fwtest::g_script.events) {
        if (e.kind == ORVOMAKE_PROGRESS) first_frame.push_back(e.text + "@" + std::to_string(e.frame));
        if (first_frame.size() == 5) break;
    }
    // The first "Compressing" report carries frame 0, while the plane reports carry -1, in the
    // order Y, Cr, Cb, alpha.
    EXPECT_EQ(first_frame,
              (std::vector<std::string>{"Compressing@0", "Encoding Y plane@-1", "Encoding Cr plane@-1",
                                        "Encoding Cb plane@-1", "Encoding alpha plane@-1"}));
}

}  // namespace
