// Orvo reader: header checks and open errors, effective flags, plane sets, the
// one-second volume, packet delivery through the read-ahead ring or the
// preloaded image, stepping, seeking, truncated files and embedded movies.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "kvt_reader.h"
#include "kvtutil/reader/reader_record.h"
#include "tests/support/orvo_file_builder.h"
#include "tests/support/test_env.h"

namespace {

using fwtest::build_orvo;
using fwtest::counting_packet;
using fwtest::get_u32;
using fwtest::OrvoFileSpec;
using fwtest::put_u32;

constexpr uint32_t kCallerFlags = 0x8104000;  // frame source, by path

// Deleter for ReaderPtr, so every early ASSERT return still closes the reader.
struct ReaderCloser {
    void operator()(OrvoReader* r) const { OrvoReaderClose(r); }
};
using ReaderPtr = std::unique_ptr<OrvoReader, ReaderCloser>;

fw::OrvoReaderRecord& rec(OrvoReader* r) { return *fw::record_of(r); }

// Copies the packet the reader holds for current_frame, so tests can compare it with the packet
// that was written.
std::vector<uint8_t> current_packet(OrvoReader* r) {
    const auto& x = rec(r);
    return std::vector<uint8_t>(x.packet, x.packet + x.packet_size);
}

// Frames of distinct contents; sizes vary so that packets straddle ring chunks.
OrvoFileSpec counting_file(uint32_t frames, uint32_t packet_bytes) {
    // Sizes cycle through packet_bytes + 0, 4, 8, 12 and 16 (9000 to 9016 for 9000), and the
    // second argument 1000 * (k + 1) keeps the contents of every frame distinct.
    OrvoFileSpec spec;
    for (uint32_t k = 0; k < frames; ++k) {
        spec.packets.push_back(counting_packet(packet_bytes + 4 * (k % 5), 1000 * (k + 1)));
    }
    return spec;
}

class OrvoReaderTest : public ::testing::Test {
protected:
    std::string write(const std::vector<uint8_t>& bytes, const std::string& name = "movie.orv") {
        const std::string path = dir_.file(name);
        fwtest::write_file(path, bytes);
        return path;
    }
    ReaderPtr open(const std::vector<uint8_t>& bytes, uint32_t flags = kCallerFlags) {
        return ReaderPtr(OrvoReaderOpen(write(bytes).c_str(), flags));
    }
    fwtest::ScratchDir dir_;
};

TEST_F(OrvoReaderTest, RefusesBadFilesWithTheirMessages) {
    const std::vector<uint8_t> good = build_orvo(counting_file(3, 64));
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* message;
    };
    // The offsets the cases poke: revision letter at 3, frame count at 8, index capacity at 16,
    // width at 20, height at 24, track count at 40, and index entries from 44. Revisions f to i
    // are accepted elsewhere, so e and j lie just outside that range.
    const Case cases[] = {
        {"short header", [](auto& f) { f.resize(20); }, "Not a Orvo file."},
        {"empty file", [](auto& f) { f.clear(); }, "Not a Orvo file."},
        {"wrong magic", [](auto& f) { f[0] = 'X'; }, "Not a Orvo file."},
        {"revision e", [](auto& f) { f[3] = 'e'; }, "Not a Orvo file."},
        {"revision j", [](auto& f) { f[3] = 'j'; }, "Not a Orvo file."},
        {"no frames", [](auto& f) { put_u32(f, 8, 0); },
         "The file doesn't contain any compressed frames yet."},
        {"zero width", [](auto& f) { put_u32(f, 20, 0); }, "Not a Orvo file."},
        {"zero height", [](auto& f) { put_u32(f, 24, 0); }, "Not a Orvo file."},
        {"huge width", [](auto& f) { put_u32(f, 20, 0xFFFFFFFF); }, "Not a Orvo file."},
        {"huge height", [](auto& f) { put_u32(f, 24, 100000); }, "Not a Orvo file."},
        {"more frames than index", [](auto& f) { put_u32(f, 8, 4); }, "Not a Orvo file."},
        {"huge frame count",
         [](auto& f) {
             // Count and capacity are both set to the maximum, so the index size computed from
             // them is what must be refused.
             put_u32(f, 8, 0xFFFFFFFF);
             put_u32(f, 16, 0xFFFFFFFF);
         },
         "Not a Orvo file."},
        {"huge index capacity", [](auto& f) { put_u32(f, 16, 0x40000000); }, "Not a Orvo file."},
        {"wrapping index capacity", [](auto& f) { put_u32(f, 16, 0xFFFFFFFF); }, "Not a Orvo file."},
        {"huge track count", [](auto& f) { put_u32(f, 40, 0x20000000); }, "Not a Orvo file."},
        {"index past the file size", [](auto& f) { put_u32(f, 44 + 8, 0x7FFFFFF0); }, "Not a Orvo file."},
        {"index going backwards", [](auto& f) { put_u32(f, 44 + 4, get_u32(f, 44) - 8); },
         "Not a Orvo file."},
        {"first packet inside the index", [](auto& f) { put_u32(f, 44, 45); }, "Not a Orvo file."},
        {"end entry past the file size", [](auto& f) { put_u32(f, 44 + 12, get_u32(f, 4) + 16); },
         "Not a Orvo file."},
    };
    // Each case damages a fresh copy of the valid file, so only one header field is wrong at a
    // time.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        ReaderPtr r = open(bytes);
        EXPECT_EQ(r, nullptr);
        EXPECT_STREQ(OrvoReaderLastError(), c.message);
    }
    // A missing file, a directory and a descriptor of -1 all fail with the same open message.
    EXPECT_EQ(OrvoReaderOpen(dir_.file("missing.orv").c_str(), kCallerFlags), nullptr);
    EXPECT_STREQ(OrvoReaderLastError(), "Error opening file.");
    EXPECT_EQ(OrvoReaderOpen(dir_.path().c_str(), kCallerFlags), nullptr);
    EXPECT_STREQ(OrvoReaderLastError(), "Error opening file.");
    EXPECT_EQ(OrvoReaderOpen(ORVO_FD_SOURCE(-1), kCallerFlags | ORVO_READER_BY_HANDLE), nullptr);
    EXPECT_STREQ(OrvoReaderLastError(), "Error opening file.");

    // A successful open after the failures above clears the last error back to an empty string.
    ReaderPtr r = open(good);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(OrvoReaderLastError(), "");
}

TEST_F(OrvoReaderTest, EffectiveFlagsAndDisplaySize) {
    struct Case {
        char revision;
        uint32_t video_flags, open_flags;
        uint32_t want_flags_bits;  // bits of the effective flags beyond the open flags
        uint32_t width, height;    // display size for a 20 x 10 picture
    };
    const uint32_t base = kCallerFlags;
    const Case cases[] = {
        {'i', 0, base, 0, 20, 10},
        {'h', 0, base, 0x8000, 20, 10},
        {'g', 0, base, 0x18000, 20, 10},
        {'f', 0, base, 0x18000, 20, 10},
        {'i', 0x20000, base, 0x20000, 20, 10},
        {'i', 0x100000, base, 0, 20, 10},             // alpha stored and wanted
        {'i', 0, base | 0x100000, 0, 20, 10},         // wanted but not stored: cleared below
        {'i', 0x10000000, base, 0x10000000, 20, 20},  // header code 1: height doubled
        {'i', 0x20000000, base, 0x20000000, 20, 20},
        {'i', 0x30000000, base, 0x30000000, 40, 10},
        {'i', 0x40000000, base, 0x40000000, 40, 20},
        {'i', 0x50000000, base, 0x50000000, 40, 20},
        {'i', 0x60000000, base, 0x60000000, 20, 10},
        {'i', 0x40000000, base | 0x30000000, 0x30000000, 40, 10},  // the caller's mode wins
        {'i', 0x40000000, base | 0x70000000, 0, 20, 10},           // 7: no scaling at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.revision << " " << std::hex << c.video_flags << " " << c.open_flags);
        OrvoFileSpec spec = counting_file(2, 32);
        spec.revision = c.revision;
        spec.width = 20;
        spec.height = 10;
        spec.video_flags = c.video_flags;
        ReaderPtr r = open(build_orvo(spec), c.open_flags);
        ASSERT_NE(r, nullptr);
        // The expected flags are the open flags with the 0x70000000 mode bits masked off, plus the
        // bits the case adds. For open flags base | 0x30000000 with header 0x40000000,
        // want_flags_bits is 0x30000000, so the caller's mode survives.
        uint32_t want = (c.open_flags & 0x8FFFFFFF) | c.want_flags_bits;
        // The alpha request is dropped when the file stores no alpha, and mode 7 leaves no mode
        // bits at all.
        if (!(c.video_flags & 0x100000)) want &= ~0x100000u;
        if ((c.open_flags & 0x70000000) == 0x70000000) want &= ~0x70000000u;
        // PRELOADED depends on file size and rate, not on the flags, so it is ignored here.
        EXPECT_EQ(r->flags & ~ORVO_READER_PRELOADED, want);
        EXPECT_EQ(r->video_flags, c.video_flags);
        EXPECT_EQ(r->width, c.width);
        EXPECT_EQ(r->height, c.height);
        EXPECT_EQ(r->frames, 2u);
        EXPECT_EQ(r->current_frame, 1u);
        EXPECT_EQ(r->read_error, 0u);
        // Plane geometry: chroma rounded up to 8, luma twice that.
        EXPECT_EQ(rec(r.get()).chroma_width, 16u);
        // For 20 x 10: half is 10 x 5, rounded up to 16 x 8, and luma is twice that, 32 x 16.
        EXPECT_EQ(rec(r.get()).chroma_height, 8u);
        EXPECT_EQ(rec(r.get()).luma_width, 32u);
        EXPECT_EQ(rec(r.get()).luma_height, 16u);
        EXPECT_EQ(rec(r.get()).mask_pitch, 2u);
        EXPECT_EQ(rec(r.get()).mask_length, 2u);
        // The alpha buffer exists only when the file stores alpha and the caller asked for it.
        EXPECT_EQ(rec(r.get()).alpha[0] != nullptr, (c.video_flags & c.open_flags & 0x100000) != 0);
    }
}

TEST_F(OrvoReaderTest, TracksAndTheirTables) {
    OrvoFileSpec spec = counting_file(2, 32);
    spec.track_max = {4000, 9000};
    spec.track_format = {0x60005622u, 0x80001F40u};
    spec.track_id = {77, 1234};
    // The counting packets are replaced with 40-byte ones, so the first packet delivered is known
    // exactly.
    spec.packets = {counting_packet(40, 1), counting_packet(40, 2)};
    ReaderPtr r = open(build_orvo(spec));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(OrvoReaderTrackCount(r.get()), 2u);
    EXPECT_EQ(OrvoReaderTrackFlags(r.get(), 0), 0x60005622u);
    EXPECT_EQ(OrvoReaderTrackFlags(r.get(), 1), 0x80001F40u);
    EXPECT_EQ(OrvoReaderTrackId(r.get(), 0), 77u);
    EXPECT_EQ(OrvoReaderTrackId(r.get(), 1), 1234u);
    EXPECT_EQ(OrvoReaderTrackMaxDecoded(r.get(), 1), 9000u);
    // An out-of-range track index and a null reader both answer 0 instead of failing.
    EXPECT_EQ(OrvoReaderTrackFlags(r.get(), 2), 0u);
    EXPECT_EQ(OrvoReaderTrackFlags(nullptr, 0), 0u);
    EXPECT_EQ(OrvoReaderTrackId(nullptr, 0), 0u);
    EXPECT_EQ(current_packet(r.get()), counting_packet(40, 1));
}

TEST_F(OrvoReaderTest, PlaneSetsAreSharedOnlyWhenEveryFrameIsKey) {
    for (bool all_key : {true, false}) {
        for (bool alpha : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "all key " << all_key << " alpha " << alpha);
            OrvoFileSpec spec = counting_file(4, 32);
            // With all_key false, frame 2 is the only non-key frame.
            spec.key = {true, all_key, true, true};
            if (alpha) spec.video_flags = 0x100000;
            ReaderPtr r = open(build_orvo(spec), kCallerFlags | (alpha ? 0x100000 : 0));
            ASSERT_NE(r, nullptr);
            const auto& x = rec(r.get());
            // The two plane sets are the same buffer exactly when every frame is key, and the
            // alpha sets follow the same rule.
            EXPECT_EQ(x.planes[0] == x.planes[1], all_key);
            ASSERT_EQ(x.alpha[0] != nullptr, alpha);
            if (alpha) {
                EXPECT_EQ(x.alpha[0] == x.alpha[1], all_key);
            }
        }
    }
}

TEST_F(OrvoReaderTest, OneSecondVolume) {
    // 25 fps with 10 frames: the whole file's bytes scaled to 25 frames, from
    // the raw entries (the key bit of entry 0 counts).
    OrvoFileSpec few;
    for (int k = 0; k < 10; ++k) few.packets.push_back(counting_packet(100, k));
    ReaderPtr r = open(build_orvo(few));
    ASSERT_NE(r, nullptr);
    // With integer division this is 2497 bytes.
    EXPECT_EQ(rec(r.get()).one_second_volume, 999u * 25 / 10);
    // A file this small at 25 fps is read whole, so packets come from the preloaded image.
    EXPECT_TRUE(r->flags & ORVO_READER_PRELOADED);

    // 2 fps (rounded from 3/2): the largest pair of consecutive frames, key bits
    // included in the raw entries.
    OrvoFileSpec many;
    many.rate_num = 3;
    many.rate_div = 2;
    // The consecutive pairs are 800, 1000, 400, 200 and 200 bytes; the largest, frames 2 and 3,
    // gives the 1000.
    const uint32_t sizes[] = {100, 700, 300, 100, 100, 100};
    for (uint32_t s : sizes) many.packets.push_back(counting_packet(s, s));
    many.key = {true, false, false, true, false, false};
    r = open(build_orvo(many));
    ASSERT_NE(r, nullptr);
    // index[3] - index[1] = 1000 plus the key bit of entry 3.
    EXPECT_EQ(rec(r.get()).one_second_volume, 1001u);

    // A zero divisor must not divide by zero.
    many.rate_div = 0;
    r = open(build_orvo(many));
    ASSERT_NE(r, nullptr);
}

// Both access paths deliver every packet exactly: the preloaded image and the
// ring of 16384-byte chunks (stepping, wrap-around, seeking both ways).
TEST_F(OrvoReaderTest, DeliversEveryPacketThroughRingAndPreload) {
    struct Case {
        const char* name;
        uint32_t frames, packet_bytes, rate;
        uint32_t flags;
        bool preloaded;
    };
    // Twelve 3000-byte frames at 25 fps are preloaded, while the larger, slower files go through
    // the ring.
    const Case cases[] = {
        {"preloaded", 12, 3000, 25, kCallerFlags, true},
        {"ring", 60, 9000, 1, kCallerFlags, false},
        {"ring with tiny packets", 400, 500, 2, kCallerFlags, false},
        {"ring without prefill", 60, 9000, 1, kCallerFlags | ORVO_READER_NO_PREFILL, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OrvoFileSpec spec = counting_file(c.frames, c.packet_bytes);
        spec.rate_num = c.rate;
        const std::vector<uint8_t> bytes = build_orvo(spec);
        ReaderPtr r = open(bytes, c.flags);
        ASSERT_NE(r, nullptr);
        ASSERT_EQ((r->flags & ORVO_READER_PRELOADED) != 0, c.preloaded);
        auto& x = rec(r.get());
        if (!c.preloaded) {
            // The ring is a whole number of 16384-byte chunks and holds at least one second of
            // data. It is prefilled in whole chunks unless NO_PREFILL is given.
            EXPECT_EQ(x.read_ahead_size % 16384, 0u);
            EXPECT_GE(uint64_t{x.read_ahead_size}, uint64_t{x.one_second_volume});
            if (c.flags & ORVO_READER_NO_PREFILL) {
                EXPECT_EQ(x.io.held, 0u);
            } else {
                EXPECT_GT(x.io.held, 0u);
                EXPECT_EQ(x.io.held % 16384, 0u);
            }
        }
        for (uint32_t pass = 0; pass < 2; ++pass) {
            for (uint32_t k = 0; k < c.frames; ++k) {
                ASSERT_EQ(r->current_frame, k + 1);
                ASSERT_EQ(current_packet(r.get()), spec.packets[k]) << "frame " << k + 1;
                fw::reader_top_up(x);  // as a decode would
                OrvoReaderStep(r.get());
            }
            EXPECT_EQ(r->current_frame, 1u);  // wrapped around
        }
        // Seeks cover forward to mid-file, backward to 3, 0 clamped to frame 1, and 100000 clamped
        // to the last frame.
        OrvoReaderSeek(r.get(), c.frames / 2, 1);
        EXPECT_EQ(current_packet(r.get()), spec.packets[c.frames / 2 - 1]);
        OrvoReaderSeek(r.get(), 3, 1);  // backwards
        EXPECT_EQ(current_packet(r.get()), spec.packets[2]);
        OrvoReaderSeek(r.get(), 0, 1);
        EXPECT_EQ(r->current_frame, 1u);
        EXPECT_EQ(current_packet(r.get()), spec.packets[0]);
        OrvoReaderSeek(r.get(), 100000, 1);
        EXPECT_EQ(r->current_frame, c.frames);
        EXPECT_EQ(current_packet(r.get()), spec.packets[c.frames - 1]);
        EXPECT_EQ(r->read_error, 0u);
    }
}

TEST_F(OrvoReaderTest, RingDropsSkippedBytesAndEmptiesOnSeekBack) {
    OrvoFileSpec spec = counting_file(60, 9000);
    spec.rate_num = 4;  // a ring of three chunks
    ReaderPtr r = open(build_orvo(spec));
    ASSERT_NE(r, nullptr);
    auto& io = rec(r.get()).io;
    ASSERT_FALSE(r->flags & ORVO_READER_PRELOADED);
    // The file position and held byte count are recorded before seeking, so the seek can be shown
    // to read nothing new.
    const uint64_t file_pos = io.file_pos;
    const uint32_t held = io.held;
    // Frames 2 and 3 are in the ring: skipping frame 2 drops its bytes and
    // reads nothing from the file.
    OrvoReaderSeek(r.get(), 3, 1);
    EXPECT_EQ(current_packet(r.get()), spec.packets[2]);
    EXPECT_EQ(io.file_pos, file_pos);
    // Both frame 2's skipped bytes and frame 3's delivered packet leave the ring.
    EXPECT_EQ(io.held, held - spec.packets[1].size() - spec.packets[2].size());
    // The ring keeps held + free_space == ring_size at all times.
    EXPECT_EQ(io.held + io.free_space, io.ring_size);
    // Going back empties the ring.
    OrvoReaderSeek(r.get(), 2, 1);
    EXPECT_EQ(current_packet(r.get()), spec.packets[1]);
    EXPECT_EQ(io.held, 0u);
    EXPECT_EQ(io.free_space, io.ring_size);
    // Top-ups add one chunk at a time while the ring is below three quarters.
    fw::reader_top_up(rec(r.get()));
    // One top-up from an empty ring adds exactly one chunk.
    EXPECT_EQ(io.held, 16384u);
}

TEST_F(OrvoReaderTest, TruncatedFileSetsTheReadErrorAtTheCutFrame) {
    for (uint32_t rate : {50u, 1u}) {  // preloaded, then through the ring
        SCOPED_TRACE(rate);
        OrvoFileSpec spec = counting_file(40, 9000);
        spec.rate_num = rate;
        std::vector<uint8_t> bytes = build_orvo(spec);
        const uint32_t cut_frame = 30;  // 1-based frame whose packet is cut
        // The cut is 100 bytes into frame 30's packet; the entry's low key bit is masked off
        // first.
        const uint32_t cut_at = (get_u32(bytes, 44 + 4 * (cut_frame - 1)) & ~1u) + 100;
        bytes.resize(cut_at);
        ReaderPtr r = open(bytes);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ((r->flags & ORVO_READER_PRELOADED) != 0, rate == 50);
        // Frames 1 to 29 arrive intact; stepping onto frame 30 reaches the cut and sets
        // read_error.
        for (uint32_t f = 1; f < cut_frame; ++f) {
            ASSERT_EQ(r->read_error, 0u) << f;
            ASSERT_EQ(current_packet(r.get()), spec.packets[f - 1]) << f;
            fw::reader_top_up(rec(r.get()));
            OrvoReaderStep(r.get());
        }
        EXPECT_NE(r->read_error, 0u);
        // Later reads deliver nothing, and the reader stays usable for close.
        OrvoReaderSeek(r.get(), 1, 1);
        EXPECT_NE(r->read_error, 0u);
        // After the error no packet is delivered, even for frame 1, which was readable before.
        EXPECT_EQ(rec(r.get()).packet_size, 0u);
    }
}

TEST_F(OrvoReaderTest, MovieInsideAnotherFileByDescriptor) {
    for (uint32_t rate : {50u, 1u}) {
        SCOPED_TRACE(rate);
        OrvoFileSpec spec = counting_file(30, 9000);
        spec.rate_num = rate;
        const std::vector<uint8_t> movie = build_orvo(spec);
        // The carrier is 5000 bytes of 0xCC, then the movie, then a 300-byte 0xEE trailer.
        std::vector<uint8_t> carrier(5000 + movie.size() + 300, 0xEE);  // with a trailer after the movie
        std::fill(carrier.begin(), carrier.begin() + 5000, 0xCC);
        std::copy(movie.begin(), movie.end(), carrier.begin() + 5000);
        const std::string path = write(carrier, "program");
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::lseek(fd, 5000, SEEK_SET), 5000);
        // The descriptor sits at offset 5000, and the test expects the reader to take that
        // position as the movie's start and to ignore the trailer.
        OrvoReader* r = OrvoReaderOpen(ORVO_FD_SOURCE(fd), 0x8B04000);
        ASSERT_NE(r, nullptr) << OrvoReaderLastError();
        EXPECT_EQ((r->flags & ORVO_READER_PRELOADED) != 0, rate == 50);
        EXPECT_EQ(r->frames, 30u);
        for (uint32_t k = 0; k < 30; ++k) {
            ASSERT_EQ(current_packet(r), spec.packets[k]) << k;
            OrvoReaderStep(r);
        }
        EXPECT_EQ(r->read_error, 0u);
        OrvoReaderClose(r);
        // F_GETFD still succeeds after the reader closes, so the caller's descriptor was left open
        // and is closed here.
        EXPECT_NE(::fcntl(fd, F_GETFD), -1);  // left open
        ::close(fd);
    }
}

TEST_F(OrvoReaderTest, FileClosedEarlyKeepsZeroEntriesAfterTheEnd) {
    OrvoFileSpec spec = counting_file(3, 64);
    spec.capacity = 10;  // announced more frames than were stored
    ReaderPtr r = open(build_orvo(spec));
    ASSERT_NE(r, nullptr);
    // The index announces room for 10 frames but only 3 are stored, so the frame count is 3 while
    // index_capacity stays 10.
    EXPECT_EQ(r->frames, 3u);
    EXPECT_EQ(rec(r.get()).index_capacity, 10u);
    for (uint32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(current_packet(r.get()), spec.packets[k]);
        OrvoReaderStep(r.get());
    }
    // Stepping past frame 3 wraps to frame 1 instead of reaching the empty entries.
    EXPECT_EQ(r->current_frame, 1u);
}

TEST(OrvoReaderNull, NullReaderIsIgnored) {
    OrvoReaderClose(nullptr);
    OrvoReaderStep(nullptr);
    OrvoReaderSeek(nullptr, 1, 1);
    OrvoReaderSetVideo(nullptr, 0);
    uint32_t pixel = 0;
    // A null reader is ignored by every call, and Blit reports 0.
    EXPECT_EQ(OrvoReaderBlit(nullptr, &pixel, 4, 1, 0, 0, 3), 0u);
}

}  // namespace
