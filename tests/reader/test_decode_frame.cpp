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
#include "tests/reader/random_movie.h"
#include "tests/support/orvo_file_builder.h"
#include "tests/support/test_env.h"

namespace {

using fwtest::Frame;
using fwtest::kAlpha;
using fwtest::kCb;
using fwtest::kCr;
using fwtest::kLuma;
using fwtest::make_movie;
using fwtest::Movie;
using fwtest::MovieSpec;
using fwtest::Plane;

// The reader's newest picture against the expected planes (coded areas).
void expect_picture(OrvoReader* reader, const Frame& want, bool alpha_wanted) {
    // plane_set picks which of the two buffer sets holds the newest picture. Within a set, luma is
    // followed by Cr and then Cb, and each chroma plane is half the luma width and height. For a
    // 32 x 16 luma buffer that gives 512 luma bytes, Cr at offset 512 and Cb at offset 640.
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
    // Only the coded area of w.w x w.h is compared, row by row with each buffer's own pitch, so
    // padding past the picture width (as in the 37-wide case) is never checked. Planes the frame
    // lacks, and alpha when it was not requested, are skipped.
    for (const auto& p : planes) {
        const Plane& w = want.planes[p.index];
        if (w.samples.empty() || !p.base) continue;
        for (int y = 0; y < w.h; ++y) {
            // An ASSERT failing here only returns from this helper; the calling test carries on
            // with its next statement.
            ASSERT_EQ(
                std::memcmp(p.base + size_t(y) * p.pitch, w.samples.data() + size_t(y) * w.w, size_t(w.w)), 0)
                << "plane " << p.index << " row " << y;
        }
    }
}

class DecodeFrameTest : public ::testing::Test {
protected:
    // Every call overwrites the same movie.orv in the scratch directory with the newly built file
    // before opening it.
    OrvoReader* open(const fwtest::OrvoFileSpec& file, uint32_t flags) {
        const std::string path = dir_.file("movie.orv");
        fwtest::write_file(path, fwtest::build_orvo(file));
        return OrvoReaderOpen(path.c_str(), flags);
    }
    fwtest::ScratchDir dir_;
};

TEST_F(DecodeFrameTest, EveryLayoutDecodesToThePlanesOfItsPackets) {
    // Key-frame pattern shared by most cases: only frames 1 and 4 are key, so the frames in
    // between decode against a reference picture.
    const std::vector<bool> mixed = {true, false, false, true, false, false};
    // The ring case adds a trailing rate of 1, so its file is read through the read-ahead ring
    // instead of being preloaded; the loop asserts this for rate 1.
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
        {"through the read-ahead ring",
         'i',
         64,
         48,
         false,
         false,
         false,
         0,
         {true, false, false, false, false, false, false, false, false, false, false, false},
         1},
    };
    // Each case gets its own seed, so the layouts get different random planes, yet every run
    // reproduces the same ones.
    uint32_t seed = 7;
    for (const MovieSpec& m : cases) {
        SCOPED_TRACE(m.name);
        const Movie movie = make_movie(m, seed++);
        // The 0x100000 bit is added only for cases that want alpha, matching the alpha check in
        // expect_picture.
        OrvoReader* r = open(movie.file, 0x8004000 | (m.alpha_wanted ? 0x100000 : 0));
        ASSERT_NE(r, nullptr) << OrvoReaderLastError();
        if (m.rate == 1) {
            ASSERT_FALSE(r->flags & ORVO_READER_PRELOADED);
        }
        auto& x = *fw::record_of(r);
        // Stepping past the last frame wraps to frame 1, so the second pass proves that decoding
        // restarts correctly after the wrap.
        for (uint32_t pass = 0; pass < 2; ++pass) {  // the second pass after wrapping to frame 1
            for (size_t k = 0; k < movie.frames.size(); ++k) {
                SCOPED_TRACE(::testing::Message() << "pass " << pass << " frame " << k + 1);
                const uint32_t before = x.plane_set;
                ASSERT_EQ(OrvoReaderDecodeFrame(r), 0u);
                // A successful decode flips plane_set between 0 and 1 (0 to 1, then back to 0), so
                // the previous picture stays intact in the other set.
                EXPECT_EQ(x.plane_set, 1 - before);
                expect_picture(r, movie.frames[k], m.alpha_wanted);
                // The change mask, with the byte after it left at 0.
                ASSERT_EQ(x.mask_length, movie.frames[k].mask.size());
                EXPECT_EQ(std::vector<uint8_t>(x.change_mask, x.change_mask + x.mask_length),
                          movie.frames[k].mask);
                EXPECT_EQ(x.change_mask[x.mask_length], 0);
                // Decoding the same frame again changes nothing.
                ASSERT_EQ(OrvoReaderDecodeFrame(r), 0u);
                EXPECT_EQ(x.plane_set, 1 - before);
                // Step advances current_frame and wraps to 1 after the last frame, which the check
                // after the inner loop relies on.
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
    // Three frames with only the first key, alpha stored and wanted, so frame 2's packet carries
    // the alpha length field that the cases below damage.
    const MovieSpec m{"base", 'i', 32, 16, true, true, false, 1, {true, false, false}};
    const Movie movie = make_movie(m, 99);
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;  // applied to frame 2's packet
    };
    // Frame 2's packet: [track L][...][A+4][alpha][Y+4][Y][Cr][Cb].
    auto field_after_track = [](const std::vector<uint8_t>& p) { return 4 + size_t{fwtest::get_u32(p, 0)}; };
    // A packet starts with a 32-bit sound chunk length L followed by L bytes, so field_after_track
    // returns 4 + L: the offset of the alpha length field. For L = 100 that is offset 104.
    const Case cases[] = {
        {"sound chunk past the packet", [](auto& p) { fwtest::put_u32(p, 0, 0x7FFFFFF0); }},
        {"alpha length past the packet",
         [&](auto& p) { fwtest::put_u32(p, field_after_track(p), static_cast<uint32_t>(p.size())); }},
        {"alpha length below its field", [&](auto& p) { fwtest::put_u32(p, field_after_track(p), 3); }},
        {"luma length past the packet",
         [&](auto& p) {
             // The alpha length counts its own 4-byte field, so adding it to the alpha field's
             // offset lands on the luma length field. An alpha field at 104 holding 60 puts luma
             // at 164.
             const size_t at = field_after_track(p) + fwtest::get_u32(p, field_after_track(p));
             fwtest::put_u32(p, at, 0xFFFFFFFF);
         }},
        {"luma length zero",
         [&](auto& p) {
             fwtest::put_u32(p, field_after_track(p) + fwtest::get_u32(p, field_after_track(p)), 0);
         }},
        {"chroma cut off", [](auto& p) { p.resize(p.size() - 8); }},
        {"only the sound", [](auto& p) { p.resize(4 + fwtest::get_u32(p, 0)); }},
        {"garbage planes",
         [&](auto& p) {
             // A fixed seed makes the garbage identical on every run. Only bytes after the alpha
             // length field are overwritten, so the sound chunk and alpha length stay valid and
             // the failure comes from the plane data.
             std::mt19937 rng(5);
             for (size_t i = field_after_track(p) + 4; i < p.size(); ++i) p[i] = static_cast<uint8_t>(rng());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fwtest::OrvoFileSpec file = movie.file;
        // Each case damages a fresh copy of the intact spec, and only packets[1], which is frame
        // 2.
        c.damage(file.packets[1]);
        // These flags are 0x8004000 with the 0x100000 alpha bit added, so alpha is requested here.
        OrvoReader* r = open(file, 0x8104000);
        ASSERT_NE(r, nullptr);
        auto& x = *fw::record_of(r);
        ASSERT_EQ(OrvoReaderDecodeFrame(r), 0u);
        // Frame 1's set is remembered, so the checks below can show that a failed decode never
        // flips plane_set.
        const uint32_t newest = x.plane_set;
        OrvoReaderStep(r);
        EXPECT_EQ(OrvoReaderDecodeFrame(r), 1u);
        EXPECT_EQ(x.plane_set, newest);
        expect_picture(r, movie.frames[0], true);
        EXPECT_EQ(OrvoReaderDecodeFrame(r), 1u);  // not taken as decoded
        EXPECT_EQ(r->read_error, 0u);
        OrvoReaderStep(r);
        EXPECT_EQ(OrvoReaderDecodeFrame(r), 0u);  // frame 3 still decodes (from a stale reference)
        // Seeking back to key frame 1 and decoding must reproduce frame 1 exactly, which shows the
        // damaged packet left no lasting state behind.
        OrvoReaderSeek(r, 1, 1);
        ASSERT_EQ(OrvoReaderDecodeFrame(r), 0u);
        expect_picture(r, movie.frames[0], true);
        OrvoReaderClose(r);
    }
}

TEST_F(DecodeFrameTest, ReadErrorsAndDisabledVideo) {
    // Eight frames with only the first key and a rate of 1, so the file is read through the ring
    // and frame 6 is reached only after the cut.
    const MovieSpec m{
        "base", 'i', 64, 48, false, false, false, 0, {true, false, false, false, false, false, false, false},
        1};
    const Movie movie = make_movie(m, 3);
    std::vector<uint8_t> bytes = fwtest::build_orvo(movie.file);
    // Cut inside frame 6.
    bytes.resize((fwtest::get_u32(bytes, 44 + 4 * 5) & ~1u) + 12);
    const std::string path = dir_.file("cut.orv");
    fwtest::write_file(path, bytes);
    OrvoReader* r = OrvoReaderOpen(path.c_str(), 0x8104000);
    ASSERT_NE(r, nullptr);
    // Frames 1 to 5 are complete; stepping onto frame 6 reads into the cut, which sets read_error.
    for (uint32_t f = 1; f <= 5; ++f) {
        ASSERT_EQ(OrvoReaderDecodeFrame(r), 0u) << f;
        expect_picture(r, movie.frames[f - 1], false);
        OrvoReaderStep(r);
    }
    EXPECT_NE(r->read_error, 0u);
    const uint32_t newest = fw::record_of(r)->plane_set;
    // Frame 6 cannot decode, and the newest picture stays in frame 5's set.
    EXPECT_EQ(OrvoReaderDecodeFrame(r), 1u);
    EXPECT_EQ(fw::record_of(r)->plane_set, newest);
    OrvoReaderClose(r);

    // With video off, a decode only consumes the frame: no plane is written.
    r = open(movie.file, 0x8004000);
    ASSERT_NE(r, nullptr);
    OrvoReaderSetVideo(r, 0);
    auto& x = *fw::record_of(r);
    EXPECT_EQ(OrvoReaderDecodeFrame(r), 0u);
    // last_decoded records frame 1 as consumed, yet plane_set stays at 0 and no decode is counted
    // as a new picture.
    EXPECT_EQ(x.last_decoded, 1u);
    EXPECT_EQ(x.plane_set, 0u);
    // A set is luma plus two quarter-size chroma planes, which is 1.5 times the luma bytes; set 1
    // is expected to still hold only zeros.
    const size_t set_bytes = size_t{x.luma_width} * x.luma_height * 3 / 2;
    EXPECT_EQ(std::count(x.planes[1], x.planes[1] + set_bytes, 0), static_cast<long>(set_bytes));
    OrvoReaderClose(r);
    // A null reader is refused with 1 instead of being dereferenced.
    EXPECT_EQ(OrvoReaderDecodeFrame(nullptr), 1u);
}

}  // namespace
