// Writer -> reader round trips: every block type and full-block mode of both
// magics, normal, interlaced and doubled pictures, streamed and in-memory
// movies, runs across rows and past the last block.
#include <gtest/gtest.h>

#include "tests/support/test_env.h"
#include "tests/util/kvt_file_helpers.h"
#include "tests/zembra/zembra_test_util.h"

namespace fwtest {
namespace {

struct Shape {
    const char* name;
    bool magic4;
    uint32_t width, coded_height, picture_flags, frames;
};

// Where coded line y lands in the delivered picture, and whether it repeats.
std::vector<uint8_t> delivered(const std::vector<uint8_t>& coded, const std::vector<uint8_t>& before,
                               uint32_t width, uint32_t coded_height, uint32_t picture_flags) {
    std::vector<uint8_t> out = before;
    const bool spaced = picture_flags == ZEMB_INTERLACED || picture_flags == ZEMB_DOUBLED;
    for (uint32_t y = 0; y < coded_height; ++y) {
        const uint32_t line = spaced ? 2 * y : y;
        std::copy_n(&coded[size_t{y} * width], width, &out[size_t{line} * width]);
        if (picture_flags == ZEMB_DOUBLED)
            std::copy_n(&coded[size_t{y} * width], width, &out[size_t{line + 1} * width]);
    }
    return out;
}

TEST(ZembraRoundTrip, EveryBlockCodingDecodesExactly) {
    const std::vector<Shape> shapes = {
        {"ZMB2 small", false, 64, 48, 0, 6},
        {"ZMB4 small", true, 64, 48, 0, 6},
        {"ZMB4 interlaced", true, 32, 24, ZEMB_INTERLACED, 5},
        {"ZMB2 doubled", false, 32, 24, ZEMB_DOUBLED, 5},
        {"ZMB4 doubled", true, 40, 16, ZEMB_DOUBLED, 5},
        {"ZMB4 streamed", true, 320, 240, 0, 8},
        {"ZMB2 streamed 6", false, 160, 120, 6, 8},  // flags 6 mean a normal picture
    };
    ScratchDir dir;
    std::mt19937 rng(7);
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.name);
        MovieSpec spec;
        spec.magic4 = s.magic4;
        spec.width = s.width;
        spec.coded_height = s.coded_height;
        spec.flags = s.picture_flags;
        std::vector<CodedPicture> pictures;
        std::vector<FrameSpec> frames(s.frames);
        for (uint32_t k = 0; k < s.frames; ++k) {
            pictures.push_back(random_picture(rng, s.width, s.coded_height, s.magic4,
                                              k ? pictures.back().pixels : std::vector<uint8_t>{}));
            ASSERT_TRUE(fw::zembra::code_picture(pictures[k].pixels, s.width, s.coded_height, s.magic4,
                                                 pictures[k].runs, frames[k].picture));
        }
        const std::string path = dir.file("blocks.zmb");
        ASSERT_TRUE(fw::zembra::write_zembra(path.c_str(), spec, frames));

        MoviePtr movie = open_movie(path);
        ASSERT_TRUE(movie);
        const bool spaced = (s.picture_flags & 6) == 2 || (s.picture_flags & 6) == 4;
        const uint32_t height = s.coded_height * (spaced ? 2 : 1);
        EXPECT_EQ(movie->height, height);
        EXPECT_EQ(movie->frames, s.frames);
        std::vector<uint8_t> buffer(size_t{s.width} * height, 0xEE);
        std::vector<uint8_t> expected = buffer;
        ASSERT_EQ(ZembAttachBuffer(movie.get(), 0, 0, s.width, height, buffer.data(), 0), 1u);
        // Twice through: advancing past the last frame starts again at frame 0.
        for (uint32_t k = 0; k < 2 * s.frames; ++k) {
            EXPECT_EQ(movie->current_frame, k % s.frames);
            EXPECT_EQ(ZembDecodeFrame(movie.get()), 0u);
            expected = delivered(pictures[k % s.frames].pixels, expected, s.width, s.coded_height,
                                 spaced ? (s.picture_flags & 6) : 0);
            ASSERT_EQ(buffer, expected) << "frame " << k;
            ZembAdvance(movie.get());
        }
        EXPECT_EQ(movie->read_error, 0u);
    }
}

TEST(ZembraRoundTrip, BottomUpBufferAndOffsets) {
    ScratchDir dir;
    std::mt19937 rng(3);
    MovieSpec spec;
    spec.magic4 = true;
    spec.width = 16;
    spec.coded_height = 8;
    const CodedPicture p = random_picture(rng, 16, 8, true, {});
    std::vector<FrameSpec> frames(1);
    ASSERT_TRUE(fw::zembra::code_picture(p.pixels, 16, 8, true, p.runs, frames[0].picture));
    const std::string path = dir.file("bottom.zmb");
    ASSERT_TRUE(fw::zembra::write_zembra(path.c_str(), spec, frames));
    MoviePtr movie = open_movie(path);
    ASSERT_TRUE(movie);
    const uint32_t pitch = 21, lines = 11, left = 3, top = 2;
    std::vector<uint8_t> buffer(pitch * lines, 0x55);
    ASSERT_EQ(ZembAttachBuffer(movie.get(), left, top, pitch, lines, buffer.data(), 1), 1u);
    ZembDecodeFrame(movie.get());
    for (uint32_t y = 0; y < lines; ++y) {
        for (uint32_t x = 0; x < pitch; ++x) {
            const bool inside = x >= left && x < left + 16 && y <= lines - top - 1 && y > lines - top - 1 - 8;
            const uint8_t want = inside ? p.pixels[(lines - top - 1 - y) * 16 + x - left] : 0x55;
            ASSERT_EQ(buffer[y * pitch + x], want) << x << "," << y;
        }
    }
    // A picture that would not fit is refused, and decoding then writes nothing.
    EXPECT_EQ(ZembAttachBuffer(movie.get(), 6, 0, 21, 8, buffer.data(), 0), 0u);
    EXPECT_EQ(ZembAttachBuffer(movie.get(), 0, 4, 16, 11, buffer.data(), 0), 0u);
}

// Run index 63 paints up to the last block; a solid run of two blocks of
// colour 0xAB is the type word 0xAB07.
TEST(ZembraRoundTrip, TypeWordsAndLongRuns) {
    std::vector<uint8_t> picture(64 * 48, 0xAB);
    picture[5] = 0x21;  // block 1 is not one colour
    std::vector<fw::zembra::PictureCode> codes;
    const std::vector<BlockRun> runs = {{3, 2, FullMode::kNormal, std::nullopt},
                                        {3, 14, FullMode::kNormal, std::nullopt},
                                        {3, 9999, FullMode::kNormal, uint8_t{63}}};
    ASSERT_FALSE(fw::zembra::code_picture(picture, 64, 48, false, runs, codes));
    picture[5] = 0xAB;
    codes.clear();
    ASSERT_TRUE(fw::zembra::code_picture(picture, 64, 48, false, runs, codes));
    ASSERT_EQ(codes.size(), 3u);
    EXPECT_EQ(codes[0].value, 0xAB07);
    EXPECT_EQ(codes[1].value, 0xAB00 | 13 << 2 | 3);
    EXPECT_EQ(codes[2].value, 0xAB00 | 63 << 2 | 3);

    ScratchDir dir;
    MovieSpec spec;
    spec.width = 64;
    spec.coded_height = 48;
    std::vector<FrameSpec> frames(1);
    frames[0].picture = codes;
    const std::string path = dir.file("runs.zmb");
    ASSERT_TRUE(fw::zembra::write_zembra(path.c_str(), spec, frames));
    MoviePtr movie = open_movie(path);
    ASSERT_TRUE(movie);
    std::vector<uint8_t> buffer(64 * 48, 0);
    ZembAttachBuffer(movie.get(), 0, 0, 64, 48, buffer.data(), 0);
    EXPECT_EQ(ZembDecodeFrame(movie.get()), 0u);
    EXPECT_EQ(buffer, picture);
}

// Tree shapes: a map tree of one value repeated (its slot 0 leaf carries every
// block after the first), a colour tree whose values alternate (its slot 1
// leaf carries most blocks), an absent full tree and a type tree of one leaf.
TEST(ZembraRoundTrip, TreeShapes) {
    const uint32_t w = 64, h = 48;
    std::vector<uint8_t> picture(w * h);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t block = y / 4 * (w / 4) + x / 4;
            const bool odd = block & 1;
            const bool set = (x % 4) == (y % 4);  // the same map in every block
            picture[y * w + x] = static_cast<uint8_t>(set ? (odd ? 9 : 200) : (odd ? 10 : 201));
        }
    }
    const std::vector<BlockRun> runs = {{0, w / 4 * (h / 4), FullMode::kNormal, uint8_t{63}}};
    std::vector<FrameSpec> frames(3);
    for (auto& f : frames) ASSERT_TRUE(fw::zembra::code_picture(picture, w, h, false, runs, f.picture));
    ScratchDir dir;
    MovieSpec spec;
    spec.width = w;
    spec.coded_height = h;
    const std::string path = dir.file("shapes.zmb");
    ASSERT_TRUE(fw::zembra::write_zembra(path.c_str(), spec, frames));
    const auto bytes = slurp(path);
    auto word = [&](size_t at) {
        return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24;
    };
    EXPECT_EQ(word(56), 12) << "map tree: the value and the slot 0 leaf";
    EXPECT_EQ(word(64), 0) << "full tree: absent";
    EXPECT_EQ(word(68), 4) << "type tree: one leaf";
    // A colour tree of two values and the slot 1 leaf: 5 nodes; the picture
    // costs about one bit per block.
    EXPECT_EQ(word(60), 20);
    EXPECT_LT(word(104), 64);
    MoviePtr movie = open_movie(path);
    ASSERT_TRUE(movie);
    std::vector<uint8_t> buffer(w * h);
    ZembAttachBuffer(movie.get(), 0, 0, w, h, buffer.data(), 0);
    for (int k = 0; k < 3; ++k) {
        std::fill(buffer.begin(), buffer.end(), 0);
        EXPECT_EQ(ZembDecodeFrame(movie.get()), 0u);
        EXPECT_EQ(buffer, picture);
        ZembAdvance(movie.get());
    }
}

}  // namespace
}  // namespace fwtest
