// Sound files as frame sources: a WAVE file (also named without its
// extension) or a list of them opens as "Sound-only", 4 x 4 black frames at 15
// per second for the sound's length, and so does an MP4 file with sound
// and no pictures; movies whose pictures can't be read are not taken as
// sound-only.
#include <gtest/gtest.h>

#include "kvt_input.h"
#include "tests/input/input_test_support.h"
#include "tests/sound/sound_test_files.h"
#include "tests/support/mp4_writer.h"

namespace {

using namespace fwtest;

TEST(SoundOnly, WaveFileAsFrames) {
    ScratchDir dir;
    // 1.5 s of 22050 Hz 16-bit stereo: 22 frames and one for the rest.
    write_wave(dir.file("a.wav"), pcm_wave(22050, 16, 2, noise_pcm16(33075, 2, 1)));
    for (const std::string& name : {dir.file("a.wav"), dir.file("a")}) {
        SCOPED_TRACE(name);
        Source fs(open_plain(name));
        ASSERT_TRUE(fs);
        EXPECT_EQ(fs->kind, FRAME_SOURCE_SOUND_ONLY);
        EXPECT_STREQ(fs->type_name, "Sound-only");
        EXPECT_STREQ(fs->file_name, dir.file("a.wav").c_str());
        EXPECT_EQ(fs->output_width, 4u);
        EXPECT_EQ(fs->output_height, 4u);
        EXPECT_EQ(fs->has_sound, 1u);
        EXPECT_EQ(fs->source_num, 15u * fs->source_den);
        EXPECT_EQ(fs->frame_count, 23u);
        ASSERT_EQ(get(fs.get()), 1u);
        EXPECT_EQ(delivered_rgb(*fs), std::vector<uint8_t>(4 * 4 * 3, 0));
    }
}

TEST(SoundOnly, ListOfWaveFiles) {
    ScratchDir dir;
    write_wave(dir.file("a.wav"), pcm_wave(8000, 8, 1, std::vector<uint8_t>(8000, 128)));
    std::string text = dir.file("a.wav");
    text.insert(0, 1, '"');
    text.append("\"\n");
    write_text(dir.file("sounds.lst"), text + text);
    Source fs(open_plain(dir.file("sounds.lst")));
    ASSERT_TRUE(fs);
    EXPECT_EQ(fs->kind, FRAME_SOURCE_LIST);
    EXPECT_EQ(fs->has_sound, 1u);
    EXPECT_EQ(fs->frame_count, 2u * 16);
}

TEST(SoundOnly, MoviesWithSoundAndNoPictures) {
    ScratchDir dir;
    // 1.5 s of 8000 Hz 16-bit mono: 22 frames and one for the rest.
    const std::vector<uint8_t> pcm = noise_pcm16(12000, 1, 3);
    Mp4Video none;
    none.width = 16, none.height = 16;
    Mp4Sound sound;
    sound.rate = 8000, sound.channels = 1, sound.bytes = pcm;
    write_mp4(dir.file("sound.m4a"), none, &sound);
    // Pictures that cannot be decoded: not sound-only.
    Mp4Video garbage = none;
    for (int i = 0; i < 5; ++i)
        garbage.units.push_back({0, 0, 0, 1, 0x65, 0x11}), garbage.key.push_back(true);
    write_mp4(dir.file("garbage.mp4"), garbage, &sound);
    struct Case {
        const char* name;
        bool sound_only;
    };
    for (const Case c : {Case{"sound.m4a", true}, Case{"garbage.mp4", false}}) {
        SCOPED_TRACE(c.name);
        Source fs(open_plain(dir.file(c.name)));
        if (!c.sound_only) {
            EXPECT_TRUE(!fs || fs->kind != FRAME_SOURCE_SOUND_ONLY);
            continue;
        }
        ASSERT_TRUE(fs);
        EXPECT_EQ(fs->kind, FRAME_SOURCE_SOUND_ONLY);
        EXPECT_EQ(fs->has_sound, 1u);
        EXPECT_EQ(fs->frame_count, 23u);
    }
}

TEST(SoundOnly, TextIsStillRefused) {
    ScratchDir dir;
    write_text(dir.file("notes.txt"), "not a sound\n");
    messages().clear();
    Source fs(open_plain(dir.file("notes.txt")));
    EXPECT_FALSE(fs);
    ASSERT_FALSE(messages().empty());
    EXPECT_EQ(messages().back().text, "Error opening: " + dir.file("notes.txt"));
}

}  // namespace
