// Frame decoding of the Orvo reader: packets of random planes in every layout
// (sound chunks, alpha, grayscale, old revisions without the luma length),
// against each plane decoded on its own; the change mask, buffer rotation,
// damaged packets and read errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>

#include "common/plane/plane_decode.h"
#include "kvt_reader.h"
#include "kvtutil/reader/reader_record.h"
#include "tests/plane/plane_builder.h"
#include "tests/plane/random_plane.h"
#include "tests/support/orvo_file_builder.h"
#include "tests/support/test_env.h"

namespace {

using fwtest::push_u32;

enum PlaneIndex { kAlpha, kLuma, kCr, kCb, kPlaneCount };

struct MovieSpec {
    const char* name;
    char revision;
    uint32_t width, height;
    bool alpha_stored, alpha_wanted, gray;
    uint32_t tracks;
    std::vector<bool> key;
    uint32_t rate = 25;
};

struct Plane {
    int w = 0, h = 0;
    std::vector<uint8_t> samples;  // coded area, pitch w
};

struct Frame {
    Plane planes[kPlaneCount];
    std::vector<uint8_t> mask;  // change mask expected after this frame
};

struct Movie {
    fwtest::OrvoFileSpec file;
    std::vector<Frame> frames;
    uint32_t mask_pitch = 0, mask_rows = 0;
};

uint32_t coded(uint32_t n) { return (n + 7) & ~7u; }

// Builds random planes for every frame, decodes each on its own as the
// reference result, and lays the packets out as the revision stores them.
Movie make_movie(const MovieSpec& m, uint32_t seed) {
    Movie movie;
    auto& f = movie.file;
    f.revision = m.revision;
    f.width = m.width;
    f.height = m.height;
    f.rate_num = m.rate;
    f.video_flags = (m.alpha_stored ? 0x100000u : 0u) | (m.gray ? 0x20000u : 0u);
    f.key = m.key;
    for (uint32_t t = 0; t < m.tracks; ++t) {
        f.track_format.push_back(22050 | 0x10000000u);
        f.track_max.push_back(100);
    }
    const bool folded = m.revision != 'i';
    const int lw = static_cast<int>(coded(m.width)), lh = static_cast<int>(coded(m.height));
    const int cw = static_cast<int>(coded((m.width + 1) / 2)), ch = static_cast<int>(coded((m.height + 1) / 2));
    movie.mask_pitch = static_cast<uint32_t>(cw) / 8;
    movie.mask_rows = static_cast<uint32_t>(ch) / 8;
    std::mt19937 rng(seed);
    fw::PlaneScratch scratch(lw);
    for (size_t k = 0; k < m.key.size(); ++k) {
        const bool key = m.key[k];
        Frame frame;
        frame.mask.assign(movie.mask_pitch * movie.mask_rows, 0);
        std::vector<uint8_t> bits[kPlaneCount];
        for (int p = 0; p < kPlaneCount; ++p) {
            if (p == kAlpha && !m.alpha_stored) continue;
            if ((p == kCr || p == kCb) && m.gray) continue;
            Plane& out = frame.planes[p];
            out.w = p == kCr || p == kCb ? cw : lw;
            out.h = p == kCr || p == kCb ? ch : lh;
            const uint8_t* ref = k ? movie.frames[k - 1].planes[p].samples.data() : nullptr;
            fwtest::PlaneBuilder b(out.w, out.h, key ? nullptr : ref);
            if (rng() & 1) fwtest::random_trees(b, rng);
            fwtest::BlockMix mix;
            mix.reference = !key && ref;
            fwtest::random_blocks(b, out.w, out.h, rng, mix);
            bits[p] = b.finish();
            out.samples.assign(static_cast<size_t>(out.w) * out.h, 0);
            fw::PlaneDecodeArgs a;
            a.width = out.w;
            a.height = out.h;
            a.pitch = out.w;
            a.dst = out.samples.data();
            a.ref = ref;
            a.kind = p == kCr || p == kCb ? fw::PlaneKind::chroma : fw::PlaneKind::luma;
            a.folded_colors = folded;
            if (p != kAlpha || m.alpha_wanted) {
                a.change_mask = frame.mask.data();
                a.mask_pitch = movie.mask_pitch;
            }
            const fw::PlaneDecodeResult res = fw::plane_decode(bits[p], a, scratch);
            EXPECT_EQ(res.status, fw::PlaneStatus::ok);
            EXPECT_EQ(res.bytes_used, bits[p].size());
            if (!folded) {
                EXPECT_EQ(out.samples, b.expected());
            }
        }
        std::vector<uint8_t> packet;
        auto append = [&packet](const std::vector<uint8_t>& v) {
            const size_t at = packet.size();
            packet.resize(at + v.size());
            if (!v.empty()) std::memcpy(packet.data() + at, v.data(), v.size());
        };
        for (uint32_t t = 0; t < m.tracks; ++t) {
            if ((k + t) % 2) {
                push_u32(packet, 0);
            } else {
                push_u32(packet, 8);
                push_u32(packet, 0);
                push_u32(packet, 0xDEADBEEF);
            }
        }
        if (m.alpha_stored) {
            push_u32(packet, static_cast<uint32_t>(bits[kAlpha].size() + 4));
            append(bits[kAlpha]);
        }
        if (!folded) push_u32(packet, static_cast<uint32_t>(bits[kLuma].size() + 4));
        append(bits[kLuma]);
        append(bits[kCr]);
        append(bits[kCb]);
        f.packets.push_back(packet);
        movie.frames.push_back(std::move(frame));
    }
    return movie;
}

// The reader's newest picture against the expected planes (coded areas).
void expect_picture(OrvoReader* reader, const Frame& want, bool alpha_wanted) {
    const auto& r = *fw::record_of(reader);
    const uint8_t* set = r.planes[r.plane_set];
    const size_t luma_bytes = size_t{r.luma_width} * r.luma_height;
    const size_t chroma_bytes = size_t{r.luma_width / 2} * (r.luma_height / 2);
    const struct {
        int index;
        const uint8_t* base;
        uint32_t pitch;
    } planes[] = {
        {kAlpha, alpha_wanted ? r.alpha[r.plane_set] : nullptr, r.luma_width},
        {kLuma, set, r.luma_width},
        {kCr, set + luma_bytes, r.luma_width / 2},
        {kCb, set + luma_bytes + chroma_bytes, r.luma_width / 2},
    };
    for (const auto& p : planes) {
        const Plane& w = want.planes[p.index];
        if (w.samples.empty() || !p.base) continue;
        for (int y = 0; y < w.h; ++y) {
            ASSERT_EQ(std::memcmp(p.base + size_t(y) * p.pitch, w.samples.data() + size_t(y) * w.w, size_t(w.w)), 0)
                << "plane " << p.index << " row " << y;
        }
    }
}

class DecodeFrameTest : public ::testing::Test {
protected:
    OrvoReader* open(const fwtest::OrvoFileSpec& file, uint32_t flags) {
        const std::string path = dir_.file("movie.orv");
        fwtest::write_file(path, fwtest::build_orvo(file));
        return OrvoReaderOpen(path.c_str(), flags);
    }
    fwtest::ScratchDir dir_;
};

TEST_F(DecodeFrameTest, EveryLayoutDecodesToThePlanesOfItsPackets) {
    const std::vector<bool> mixed = {true, false, false, true, false, false};
    const MovieSpec cases[] = {
        {"colour, odd size, one track", 'i', 37, 21, false, false, false, 1, mixed},
        {"alpha stored and wanted", 'i', 24, 16, true, true, false, 0, mixed},
        {"alpha stored, not wanted", 'i', 24, 16, true, false, false, 2, mixed},
        {"grayscale with alpha", 'i', 40, 8, true, true, true, 1, mixed},
        {"revision h", 'h', 33, 17, false, false, false, 1, mixed},
        {"revision h with alpha", 'h', 16, 16, true, true, false, 0, mixed},
        {"revision g grayscale", 'g', 20, 30, false, false, true, 0, mixed},
        {"revision f", 'f', 9, 9, false, false, false, 0, mixed},
        {"every frame key", 'i', 30, 14, true, true, false, 1, {true, true, true, true}},
        {"through the read-ahead ring", 'i', 64, 48, false, false, false, 0,
         {true, false, false, false, false, false, false, false, false, false, false, false}, 1},
    };
    uint32_t seed = 7;
    for (const MovieSpec& m : cases) {
        SCOPED_TRACE(m.name);
        const Movie movie = make_movie(m, seed++);
        OrvoReader* r = open(movie.file, 0x8004000 | (m.alpha_wanted ? 0x100000 : 0));
        ASSERT_NE(r, nullptr) << OrvoReaderLastError();
        if (m.rate == 1) {
            ASSERT_FALSE(r->flags & ORVO_READER_PRELOADED);
        }
        auto& x = *fw::record_of(r);
        for (uint32_t pass = 0; pass < 2; ++pass) {  // the second pass after wrapping to frame 1
            for (size_t k = 0; k < movie.frames.size(); ++k) {
                SCOPED_TRACE(::testing::Message() << "pass " << pass << " frame " << k + 1);
                const uint32_t before = x.plane_set;
                ASSERT_EQ(OrvoReaderDecodeFrame(r), 0u);
                EXPECT_EQ(x.plane_set, 1 - before);
                expect_picture(r, movie.frames[k], m.alpha_wanted);
                // The change mask, with the byte after it left at 0.
                ASSERT_EQ(x.mask_length, movie.frames[k].mask.size());
                EXPECT_EQ(std::vector<uint8_t>(x.change_mask, x.change_mask + x.mask_length), movie.frames[k].mask);
                EXPECT_EQ(x.change_mask[x.mask_length], 0);
                // Decoding the same frame again changes nothing.
                ASSERT_EQ(OrvoReaderDecodeFrame(r), 0u);
                EXPECT_EQ(x.plane_set, 1 - before);
                OrvoReaderStep(r);
            }
            ASSERT_EQ(r->current_frame, 1u);
        }
        OrvoReaderClose(r);
    }
}

// A damaged packet fails its decode and leaves the newest picture and the
// reader as they were; the frames after it still decode.
TEST_F(DecodeFrameTest, DamagedPacketsFailAndLeaveTheReaderUsable) {
    const MovieSpec m{"base", 'i', 32, 16, true, true, false, 1, {true, false, false}};
    const Movie movie = make_movie(m, 99);
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;  // applied to frame 2's packet
    };
    // Frame 2's packet: [track L][...][A+4][alpha][Y+4][Y][Cr][Cb].
    auto field_after_track = [](const std::vector<uint8_t>& p) { return 4 + size_t{fwtest::get_u32(p, 0)}; };
    const Case cases[] = {
        {"sound chunk past the packet", [](auto& p) { fwtest::put_u32(p, 0, 0x7FFFFFF0); }},
        {"alpha length past the packet",
         [&](auto& p) { fwtest::put_u32(p, field_after_track(p), static_cast<uint32_t>(p.size())); }},
        {"alpha length below its field", [&](auto& p) { fwtest::put_u32(p, field_after_track(p), 3); }},
        {"luma length past the packet",
         [&](auto& p) {
             const size_t at = field_after_track(p) + fwtest::get_u32(p, field_after_track(p));
             fwtest::put_u32(p, at, 0xFFFFFFFF);
         }},
        {"luma length zero",
         [&](auto& p) { fwtest::put_u32(p, field_after_track(p) + fwtest::get_u32(p, field_after_track(p)), 0); }},
        {"chroma cut off", [](auto& p) { p.resize(p.size() - 8); }},
        {"only the sound", [](auto& p) { p.resize(4 + fwtest::get_u32(p, 0)); }},
        {"garbage planes",
         [&](auto& p) {
             std::mt19937 rng(5);
             for (size_t i = field_after_track(p) + 4; i < p.size(); ++i) p[i] = static_cast<uint8_t>(rng());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fwtest::OrvoFileSpec file = movie.file;
        c.damage(file.packets[1]);
        OrvoReader* r = open(file, 0x8104000);
        ASSERT_NE(r, nullptr);
        auto& x = *fw::record_of(r);
        ASSERT_EQ(OrvoReaderDecodeFrame(r), 0u);
        const uint32_t newest = x.plane_set;
        OrvoReaderStep(r);
        EXPECT_EQ(OrvoReaderDecodeFrame(r), 1u);
        EXPECT_EQ(x.plane_set, newest);
        expect_picture(r, movie.frames[0], true);
        EXPECT_EQ(OrvoReaderDecodeFrame(r), 1u);  // not taken as decoded
        EXPECT_EQ(r->read_error, 0u);
        OrvoReaderStep(r);
        EXPECT_EQ(OrvoReaderDecodeFrame(r), 0u);  // frame 3 still decodes (from a stale reference)
        OrvoReaderSeek(r, 1, 1);
        ASSERT_EQ(OrvoReaderDecodeFrame(r), 0u);
        expect_picture(r, movie.frames[0], true);
        OrvoReaderClose(r);
    }
}

TEST_F(DecodeFrameTest, ReadErrorsAndDisabledVideo) {
    const MovieSpec m{"base", 'i', 64, 48, false, false, false, 0,
                      {true, false, false, false, false, false, false, false}, 1};
    const Movie movie = make_movie(m, 3);
    std::vector<uint8_t> bytes = fwtest::build_orvo(movie.file);
    // Cut inside frame 6.
    bytes.resize((fwtest::get_u32(bytes, 44 + 4 * 5) & ~1u) + 12);
    const std::string path = dir_.file("cut.orv");
    fwtest::write_file(path, bytes);
    OrvoReader* r = OrvoReaderOpen(path.c_str(), 0x8104000);
    ASSERT_NE(r, nullptr);
    for (uint32_t f = 1; f <= 5; ++f) {
        ASSERT_EQ(OrvoReaderDecodeFrame(r), 0u) << f;
        expect_picture(r, movie.frames[f - 1], false);
        OrvoReaderStep(r);
    }
    EXPECT_NE(r->read_error, 0u);
    const uint32_t newest = fw::record_of(r)->plane_set;
    EXPECT_EQ(OrvoReaderDecodeFrame(r), 1u);
    EXPECT_EQ(fw::record_of(r)->plane_set, newest);
    OrvoReaderClose(r);

    // With video off, a decode only consumes the frame: no plane is written.
    r = open(movie.file, 0x8004000);
    ASSERT_NE(r, nullptr);
    OrvoReaderSetVideo(r, 0);
    auto& x = *fw::record_of(r);
    EXPECT_EQ(OrvoReaderDecodeFrame(r), 0u);
    EXPECT_EQ(x.last_decoded, 1u);
    EXPECT_EQ(x.plane_set, 0u);
    const size_t set_bytes = size_t{x.luma_width} * x.luma_height * 3 / 2;
    EXPECT_EQ(std::count(x.planes[1], x.planes[1] + set_bytes, 0), static_cast<long>(set_bytes));
    OrvoReaderClose(r);
    EXPECT_EQ(OrvoReaderDecodeFrame(nullptr), 1u);
}

}  // namespace
