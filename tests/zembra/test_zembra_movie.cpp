// Zembra reader: palette chunks and the new-palette flag, moving (advance,
// seek, wrap-around, ring frame), buffering, opening through a descriptor at
// an offset, and damaged files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <functional>

#include "tests/support/test_env.h"
#include "tests/util/kvt_file_helpers.h"
#include "tests/zembra/zembra_test_util.h"

namespace fwtest {
namespace {

using Palette = std::array<uint8_t, 768>;

Palette random_palette(std::mt19937& rng) {
    Palette p;
    for (auto& v : p) v = fw::zembra::expand_colour6(rng() & 63);
    return p;
}

// A movie of frames of one solid colour each (colour = frame index), with
// palette changes at the given frames.
struct PaletteMovie {
    std::vector<FrameSpec> frames;
    std::vector<Palette> in_force;  // palette shown at each frame
};

PaletteMovie palette_movie(uint32_t count, const std::vector<uint32_t>& changes, std::mt19937& rng) {
    PaletteMovie m;
    m.frames.resize(count);
    Palette current{};
    for (uint32_t k = 0; k < count; ++k) {
        std::vector<uint8_t> pixels(16 * 8, static_cast<uint8_t>(k));
        const std::vector<BlockRun> runs = {{3, 8, FullMode::kNormal, std::nullopt}};
        fw::zembra::code_picture(pixels, 16, 8, false, runs, m.frames[k].picture);
        if (std::find(changes.begin(), changes.end(), k) != changes.end()) {
            Palette next = random_palette(rng);
            // Keep a few entries and move a few, so every kind of code is used.
            std::copy_n(current.begin(), 30, next.begin());
            std::copy_n(current.begin() + 300, 60, next.begin() + 600);
            m.frames[k].palette_chunk = fw::zembra::palette_chunk(current, next);
            current = next;
        }
        m.in_force.push_back(current);
    }
    return m;
}

MovieSpec small_spec(uint32_t flags = 0) {
    MovieSpec spec;
    spec.width = 16;
    spec.coded_height = 8;
    spec.flags = flags;
    return spec;
}

Palette shown(const ZembMovie* m) {
    Palette p;
    std::copy_n(m->palette, 768, p.begin());
    return p;
}

TEST(ZembraMovie, PaletteChunkCodes) {
    // 0x85 keeps 6 entries; 0x42 10 copies old entries 10 to 12; 0x3F 0x00
    // 0x20 is the colour (255, 0, 130); 0xFF and 0xF5 keep the rest.
    Palette old;
    for (uint32_t i = 0; i < 768; ++i) old[i] = static_cast<uint8_t>(i * 7);
    std::vector<uint8_t> chunk = {0, 0x85, 0x42, 10, 0x3F, 0x00, 0x20, 0xFF, 0xF5};
    chunk.resize(12);
    chunk[0] = 3;
    ScratchDir dir;
    std::mt19937 rng(1);
    std::vector<FrameSpec> frames(2);
    const std::vector<BlockRun> runs = {{3, 8, FullMode::kNormal, std::nullopt}};
    std::vector<uint8_t> pixels(16 * 8, 0);
    for (auto& f : frames) fw::zembra::code_picture(pixels, 16, 8, false, runs, f.picture);
    // Frame 0 sets the old palette exactly; frame 1 applies the codes.
    Palette six_bit;
    for (uint32_t i = 0; i < 768; ++i) six_bit[i] = fw::zembra::expand_colour6(old[i] >> 2);
    frames[0].palette_chunk = fw::zembra::palette_chunk(Palette{}, six_bit);
    frames[1].palette_chunk = chunk;
    const std::string path = dir.file("codes.zmb");
    ASSERT_TRUE(fw::zembra::write_zembra(path.c_str(), small_spec(), frames));
    MoviePtr movie = open_movie(path);
    ASSERT_TRUE(movie);
    EXPECT_EQ(shown(movie.get()), six_bit);
    ZembAdvance(movie.get());
    Palette want = six_bit;
    std::copy_n(six_bit.begin() + 30, 9, want.begin() + 18);
    want[27] = 255, want[28] = 0, want[29] = 130;
    EXPECT_EQ(shown(movie.get()), want);
}

TEST(ZembraMovie, PaletteInForceAfterEveryMove) {
    ScratchDir dir;
    std::mt19937 rng(5);
    const PaletteMovie pm = palette_movie(16, {0, 3, 7, 12}, rng);
    const std::string path = dir.file("palettes.zmb");
    ASSERT_TRUE(fw::zembra::write_zembra(path.c_str(), small_spec(), pm.frames));
    for (uint32_t read_ahead : {0u, 1u << 20}) {
        MoviePtr movie = open_movie(path, read_ahead);
        ASSERT_TRUE(movie);
        std::vector<uint8_t> buffer(16 * 8);
        ZembAttachBuffer(movie.get(), 0, 0, 16, 8, buffer.data(), 0);
        for (uint32_t k = 0; k < 16; ++k) {
            ASSERT_EQ(movie->current_frame, k);
            EXPECT_EQ(movie->new_palette, k == 0 || k == 3 || k == 7 || k == 12 ? 1u : 0u) << k;
            EXPECT_EQ(shown(movie.get()), pm.in_force[k]) << k;
            ZembDecodeFrame(movie.get());
            EXPECT_EQ(buffer[0], k);
            ZembAdvance(movie.get());
        }
        // Past the end: frame 0 again, its palette rebuilt from black.
        EXPECT_EQ(movie->current_frame, 0u);
        EXPECT_EQ(shown(movie.get()), pm.in_force[0]);

        struct Move {
            uint32_t to;     // ZembSeek argument
            uint32_t index;  // frame then current
        };
        ZembSeek(movie.get(), 14);
        const std::vector<Move> moves = {
            {6, 5},    // back past the change at frame 7: frame 3's palette
            {6, 5},    // the current frame: nothing changes
            {8, 7},    // a palette frame
            {1, 0},    // back to the start
            {0, 0},    // 0 means frame 1: already there
            {13, 12},  // forward past two changes
        };
        for (const Move& mv : moves) {
            ZembSeek(movie.get(), mv.to);
            EXPECT_EQ(movie->current_frame, mv.index) << mv.to;
            EXPECT_EQ(shown(movie.get()), pm.in_force[mv.index]) << mv.to;
        }
        // A decoded palette frame sought again keeps the flag clear.
        ZembDecodeFrame(movie.get());
        ZembSeek(movie.get(), 14);
        EXPECT_EQ(movie->new_palette, 0u);
        ZembSeek(movie.get(), 13);
        EXPECT_EQ(movie->new_palette, 0u);
        ZembSeek(movie.get(), 3);  // frame 2: frame 0's palette, different from frame 12's
        EXPECT_EQ(movie->new_palette, 1u);
        EXPECT_EQ(buffer[0], 12u);
    }
}

TEST(ZembraMovie, RingFrameThenFrameOne) {
    ScratchDir dir;
    std::mt19937 rng(9);
    const PaletteMovie pm = palette_movie(5, {0, 2, 4}, rng);  // frame 4 is the ring frame
    const std::string path = dir.file("ring.zmb");
    ASSERT_TRUE(fw::zembra::write_zembra(path.c_str(), small_spec(ZEMB_RING_FRAME), pm.frames));
    MoviePtr movie = open_movie(path);
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->frames, 4u);
    std::vector<uint8_t> buffer(16 * 8);
    ZembAttachBuffer(movie.get(), 0, 0, 16, 8, buffer.data(), 0);
    const uint32_t order[] = {0, 1, 2, 3, 4, 1, 2, 3, 4, 1};
    for (uint32_t i = 0; i < std::size(order); ++i) {
        const uint32_t k = order[i];
        ASSERT_EQ(movie->current_frame, k);
        // The step from the ring frame to frame 1 keeps the ring frame's palette.
        if (i > 4 && k == 1) {
            EXPECT_EQ(shown(movie.get()), pm.in_force[4]);
        }
        ZembDecodeFrame(movie.get());
        EXPECT_EQ(buffer[0], k);
        ZembAdvance(movie.get());
    }
}

// Frames padded to exact sizes: 10240 bytes of frame data are read at open,
// 10244 are streamed (the frame size field is set only by file reads).
TEST(ZembraMovie, SmallMoviesAreHeldInMemory) {
    ScratchDir dir;
    std::mt19937 rng(2);
    for (uint32_t total : {10240u, 10244u}) {
        PaletteMovie pm = palette_movie(2, {0}, rng);
        const std::string path = dir.file("sized.zmb");
        ASSERT_TRUE(fw::zembra::write_zembra(path.c_str(), small_spec(), pm.frames));
        const auto bytes = slurp(path);
        const uint32_t s0 = bytes[104] | bytes[105] << 8, s1 = bytes[108] | bytes[109] << 8;
        ASSERT_LE(s0, 5120u);
        ASSERT_LE(s1, total - 5120);
        pm.frames[0].trailing.resize(s0 <= 5120 ? 5120 - s0 : 0);
        pm.frames[1].trailing.resize(s1 <= total - 5120 ? total - 5120 - s1 : 0);
        ASSERT_TRUE(fw::zembra::write_zembra(path.c_str(), small_spec(), pm.frames));
        MoviePtr movie = open_movie(path);
        ASSERT_TRUE(movie);
        EXPECT_EQ(movie->frame_size, total == 10240 ? 0u : 5120u);
        ZembAdvance(movie.get());
        EXPECT_EQ(movie->frame_size, total == 10240 ? 0u : total - 5120);
        // Held in memory, the movie no longer needs its file.
        std::filesystem::remove(path);
        ZembSeek(movie.get(), 1);
        EXPECT_EQ(movie->read_error, total == 10240 ? 0u : 0u);
    }
}

TEST(ZembraMovie, OpensThroughADescriptorAtAnOffset) {
    ScratchDir dir;
    std::mt19937 rng(4);
    PaletteMovie pm = palette_movie(30, {0, 10}, rng);
    for (auto& f : pm.frames) f.trailing.assign(1000, 0x77);  // streamed
    MovieSpec spec = small_spec();
    spec.lead_bytes = 5000;
    const std::string path = dir.file("program");
    ASSERT_TRUE(fw::zembra::write_zembra(path.c_str(), spec, pm.frames));
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(lseek(fd, 5000, SEEK_SET), 5000);
    ZembMovie* movie = ZembOpen(ZEMB_FD_SOURCE(fd), ZEMB_OPEN_HANDLE, 0);
    ASSERT_NE(movie, nullptr);
    std::vector<uint8_t> buffer(16 * 8);
    ZembAttachBuffer(movie, 0, 0, 16, 8, buffer.data(), 0);
    for (uint32_t k : {0u, 1u, 2u, 25u, 11u, 29u, 3u}) {
        ZembSeek(movie, k + 1);
        ZembDecodeFrame(movie);
        EXPECT_EQ(buffer[0], k);
        EXPECT_EQ(shown(movie), pm.in_force[k]);
    }
    EXPECT_EQ(movie->read_error, 0u);
    ZembClose(movie);
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 5000) << "the descriptor stays open where it was";
    close(fd);
    // A descriptor that is not open is refused.
    EXPECT_EQ(ZembOpen(ZEMB_FD_SOURCE(fd), ZEMB_OPEN_HANDLE, 0), nullptr);
}

TEST(ZembraMovie, DamagedFilesFailCleanly) {
    ScratchDir dir;
    std::mt19937 rng(6);
    PaletteMovie pm = palette_movie(6, {0, 3}, rng);
    for (auto& f : pm.frames) f.trailing.assign(3000, 1);
    const std::string path = dir.file("good.zmb");
    ASSERT_TRUE(fw::zembra::write_zembra(path.c_str(), small_spec(), pm.frames));
    const auto good = slurp(path);
    auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    struct Case {
        const char* name;
        bool opens;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    const std::vector<Case> cases = {
        {"wrong magic", false, [](auto& b) { b[3] = '3'; }},
        {"short header", false, [](auto& b) { b.resize(60); }},
        {"width not a multiple of 4", false, [&](auto& b) { put32(b, 4, 18); }},
        {"no frames", false, [&](auto& b) { put32(b, 12, 0); }},
        {"tables past the end", false, [&](auto& b) { put32(b, 12, 0x40000000); }},
        {"tree chunk past the end", false, [&](auto& b) { put32(b, 52, 0x7FFFFFF0); }},
        {"tree storage too small", false, [&](auto& b) { put32(b, 68, 4); }},
        {"huge frame size", true, [&](auto& b) { put32(b, 104 + 8, 0xFFFFFFF0); }},
        {"truncated frames", true, [](auto& b) { b.resize(b.size() > 5000 ? b.size() - 5000 : 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = good;
        c.damage(bytes);
        const std::string bad = dir.file("bad.zmb");
        spit(bad, bytes);
        MoviePtr movie = open_movie(bad);
        ASSERT_EQ(movie != nullptr, c.opens);
        if (!movie) continue;
        std::vector<uint8_t> buffer(16 * 8);
        ZembAttachBuffer(movie.get(), 0, 0, 16, 8, buffer.data(), 0);
        for (int k = 0; k < 8; ++k) {
            ZembDecodeFrame(movie.get());
            ZembAdvance(movie.get());
        }
        EXPECT_EQ(movie->read_error, 1u);
        // After a read error, advancing only counts and sound is silent.
        const uint32_t at = movie->current_frame;
        ZembAdvance(movie.get());
        EXPECT_EQ(movie->current_frame, at + 1);
        EXPECT_EQ(ZembTrackSound(movie.get(), buffer.data(), 0x2000), 0u);
    }
    EXPECT_EQ(open_movie(dir.file("missing.zmb")), nullptr);
    EXPECT_EQ(ZembOpen(dir.path().c_str(), 0, 0), nullptr);
}

// A frame whose picture bits end early, or whose chunks do not fit it, is
// reported by ZembDecodeFrame; what was painted before the end stays.
TEST(ZembraMovie, DamagedFramesAreReported) {
    ScratchDir dir;
    std::vector<uint8_t> pixels(64 * 48);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 31 + i / 64);
    std::vector<FrameSpec> frames(1);
    const std::vector<BlockRun> runs = {{1, 192, FullMode::kNormal, std::nullopt}};
    ASSERT_TRUE(fw::zembra::code_picture(pixels, 64, 48, false, runs, frames[0].picture));
    MovieSpec spec;
    spec.width = 64;
    spec.coded_height = 48;
    const std::string path = dir.file("cut.zmb");
    ASSERT_TRUE(fw::zembra::write_zembra(path.c_str(), spec, frames));
    const auto good = slurp(path);
    const uint32_t size = good[104] | good[105] << 8 | good[106] << 16;
    const size_t first = 109 + (good[52] | good[53] << 8 | good[54] << 16);  // frame 0's first byte
    struct Case {
        const char* name;
        uint8_t type;   // frame type byte
        uint32_t size;  // frame size word
    };
    const Case cases[] = {
        {"picture cut in half", 0, size / 2 & ~3u},
        {"palette chunk longer than the frame", 1, 512},
        {"sound chunk missing", 2, size},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = good;
        bytes[108] = c.type;
        for (int i = 0; i < 4; ++i) bytes[104 + i] = static_cast<uint8_t>(c.size >> (8 * i));
        // Type 1: the palette chunk claims 1020 bytes; type 2: the sound chunk
        // claims more than the frame holds.
        if (c.type != 0) bytes[first + 3] = 0xFF;
        if (c.type == 1) bytes[first] = 0xFF;
        spit(path, bytes);
        MoviePtr movie = open_movie(path);
        ASSERT_TRUE(movie);
        std::vector<uint8_t> buffer(64 * 48, 0xEE);
        ZembAttachBuffer(movie.get(), 0, 0, 64, 48, buffer.data(), 0);
        EXPECT_EQ(ZembDecodeFrame(movie.get()), 1u);
        EXPECT_EQ(movie->read_error, 0u);
        if (c.type == 0) {
            EXPECT_TRUE(std::equal(pixels.begin(), pixels.begin() + 64 * 4, buffer.begin()))
                << "first block row";
            EXPECT_EQ(buffer.back(), 0xEE);
        }
    }
}

TEST(ZembraMovie, NullMovieDoesNothing) {
    uint8_t b[4];
    EXPECT_EQ(ZembAttachBuffer(nullptr, 0, 0, 4, 4, b, 0), 0u);
    EXPECT_EQ(ZembDecodeFrame(nullptr), 0u);
    EXPECT_EQ(ZembAdvance(nullptr), 0u);
    EXPECT_EQ(ZembSeek(nullptr, 3), 0u);
    EXPECT_EQ(ZembTrackSound(nullptr, b, 0x2000), 0u);
    EXPECT_EQ(ZembTrackSoundSize(nullptr, 0x2000), 0u);
    EXPECT_EQ(ZembClose(nullptr), 0u);
}

}  // namespace
}  // namespace fwtest
