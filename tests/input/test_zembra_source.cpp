// Zembra movies as frame sources: fields, pictures through the palette, the
// palette changing between frames, a range, a reset, and a movie inside a
// program.
#include <random>

#include "input_test_support.h"
#include "tests/zembra/zembra_test_util.h"

namespace {

using namespace fwtest;

std::vector<uint8_t> palette_of(uint32_t seed) {
    std::vector<uint8_t> p(768);
    for (uint32_t i = 0; i < 768; ++i) p[i] = fw::zembra::expand_colour6((i * 7 + seed * 13) & 63);
    return p;
}

struct Fixture {
    std::vector<CodedPicture> pictures;
    std::vector<std::vector<uint8_t>> palettes;  // in force for each frame
};

// A 32 x 16 movie of four frames; frame 2 brings a new palette.
Fixture write_movie(const std::string& path, uint32_t lead = 0) {
    Fixture f;
    std::mt19937 rng(11);
    fw::zembra::MovieSpec spec;
    spec.width = 32;
    spec.coded_height = 16;
    spec.period = -4000;  // 40 ms: 25 frames per second
    spec.lead_bytes = lead;
    std::vector<fw::zembra::FrameSpec> frames(4);
    std::vector<uint8_t> palette(768, 0);
    for (uint32_t k = 0; k < 4; ++k) {
        f.pictures.push_back(
            random_picture(rng, 32, 16, false, k ? f.pictures.back().pixels : std::vector<uint8_t>{}));
        EXPECT_TRUE(fw::zembra::code_picture(f.pictures[k].pixels, 32, 16, false, f.pictures[k].runs,
                                             frames[k].picture));
        if (k == 0 || k == 2) {
            const std::vector<uint8_t> next = palette_of(k);
            frames[k].palette_chunk = fw::zembra::palette_chunk(palette, next);
            palette = next;
        }
        f.palettes.push_back(palette);
    }
    EXPECT_TRUE(fw::zembra::write_zembra(path.c_str(), spec, frames));
    return f;
}

std::vector<uint8_t> expected_rgb(const Fixture& f, uint32_t k) {
    std::vector<uint8_t> out;
    for (uint8_t i : f.pictures[k].pixels)
        out.insert(out.end(), {f.palettes[k][i * 3], f.palettes[k][i * 3 + 1], f.palettes[k][i * 3 + 2]});
    return out;
}

TEST(ZembraSource, FramesThroughTheirPalettes) {
    ScratchDir dir;
    messages().clear();
    const std::string path = dir.file("movie.zmb");
    const Fixture f = write_movie(path);
    Source fs(open_plain(dir.file("movie")));  // found by its extension
    ASSERT_TRUE(fs) << all_messages();
    EXPECT_EQ(fs->kind, static_cast<uint32_t>(FRAME_SOURCE_ZEMBRA));
    EXPECT_STREQ(fs->type_name, "Zembra");
    EXPECT_STREQ(fs->file_name, path.c_str());
    EXPECT_EQ(fs->source_width, 32u);
    EXPECT_EQ(fs->source_height, 16u);
    EXPECT_EQ(fs->depth, 8u);
    EXPECT_EQ(fs->frame_count, 4u);
    EXPECT_EQ(fs->source_num, 25u);
    EXPECT_EQ(fs->source_den, 1u);
    EXPECT_EQ(fs->has_sound, 0u);
    for (int pass = 0; pass < 2; ++pass) {
        for (uint32_t k = 0; k < 4; ++k) {
            ASSERT_EQ(get(fs.get()), 1);
            EXPECT_EQ(delivered_rgb(*fs), expected_rgb(f, k)) << "frame " << k;
        }
        GFileReset(fs.get());
    }
    const ToolRun info = run_shell(tool_command("kvtinfo", {path}));
    EXPECT_EQ(info.status, 0) << info.out;
    EXPECT_NE(info.out.find("Type: Zembra\nSize: "), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Frames: 4\nFrame rate: 25/1"), std::string::npos) << info.out;
    // Kept as 8-bit indices with the movie's palette.
    Source indexed(open_plain(path, 1, 3, 4));
    ASSERT_TRUE(indexed);
    EXPECT_EQ(indexed->frame_count, 2u);
    ASSERT_EQ(get(indexed.get()), 1);
    EXPECT_EQ(std::vector<uint8_t>(indexed->output_palette, indexed->output_palette + 768), f.palettes[2]);
    for (uint32_t y = 0; y < 16; ++y)
        EXPECT_TRUE(std::equal(f.pictures[2].pixels.begin() + y * 32,
                               f.pictures[2].pixels.begin() + y * 32 + 32,
                               indexed->output + y * indexed->output_pitch));
}

// A movie cut short inside its last frame: the first picture is exact, and
// the missing data is not passed over in silence (the reader itself decodes
// nothing after a short read and reports no error).
TEST(ZembraSource, CutShortWarns) {
    ScratchDir dir;
    messages().clear();
    const std::string path = dir.file("cut.zmb");
    const Fixture f = write_movie(path);
    std::filesystem::resize_file(path, std::filesystem::file_size(path) - 40);
    Source fs(open_plain(path));
    ASSERT_TRUE(fs) << all_messages();
    ASSERT_EQ(get(fs.get()), 1);
    EXPECT_EQ(delivered_rgb(*fs), expected_rgb(f, 0));
    for (uint32_t k = 1; k < 4; ++k) get(fs.get());
    bool warned = false;
    for (const Message& m : messages())
        warned |= m.kind == MESSAGE_WARNING && m.text.find("Crashed while reading this Zembra file") == 0;
    EXPECT_TRUE(warned) << all_messages();
}

TEST(ZembraSource, InsideAProgram) {
    ScratchDir dir;
    messages().clear();
    const std::string path = dir.file("program");
    const Fixture f = write_movie(path, 300);
    Source fs(open_plain(path + "|300"));
    ASSERT_TRUE(fs) << all_messages();
    EXPECT_EQ(fs->kind, static_cast<uint32_t>(FRAME_SOURCE_ZEMBRA));
    ASSERT_EQ(get(fs.get()), 1);
    EXPECT_EQ(delivered_rgb(*fs), expected_rgb(f, 0));
}

}  // namespace
