// The programs take AVI movies, flic animations and RLA images: kvtinfo names
// their kind, orvo compresses them into a movie with their frames.
#include <gtest/gtest.h>

#include "tests/input/input_test_support.h"
#include "tests/support/avi_writer.h"
#include "tests/support/flic_writer.h"
#include "tests/support/rla_writer.h"

namespace {

using namespace fwtest;

// Three small inputs are written: an AVI with three 24-bit frames, a flic with two frames and one
// RLA still. kvtinfo must report each one's type and frame count. orvo then compresses each to
// Orvo, and kvtinfo must find the same frame count in the result.
TEST(ContainerInputs, KvtinfoAndOrvoTakeThem) {
    ScratchDir dir;
    AviVideoSpec avi;
    avi.width = 16, avi.height = 8, avi.bits = 24;
    for (int k = 0; k < 3; ++k)
        avi.frames.push_back(std::vector<uint8_t>(16 * 3 * 8, static_cast<uint8_t>(60 * k)));
    write_avi(dir.file("clip.avi"), avi);
    FlicFile flic;
    flic.width = 16, flic.height = 8, flic.speed = 40;
    // The first flic frame carries a colour chunk with two triples and a full copy of 128 bytes,
    // one per pixel of 16 x 8. The second frame is a black chunk.
    flic.frames = {{flic_colours(false, 0, {0, 0, 0, 200, 100, 50}), flic_copy(std::vector<uint8_t>(128, 1))},
                   {flic_black()}};
    write_flic(dir.file("anim.flc"), flic);
    RlaImage rla;
    rla.width = 16, rla.height = 8;
    // Four channels for each of the 16 x 8 pixels, every byte 77.
    rla.rgba.assign(16 * 8 * 4, 77);
    write_rla(dir.file("still.rla"), rla);
    struct Case {
        std::string name, type, frames;
    } cases[] = {
        {dir.file("clip.avi"), "Type: AVI\n", "Frames: 3\n"},
        {dir.file("anim.flc"), "Type: Flic\n", "Frames: 2\n"},
        {dir.file("still.rla"), "Type: RLA still image\n", "Frames: 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun info = run_shell(tool_command("kvtinfo", {c.name}));
        ASSERT_EQ(info.status, 0) << info.out;
        EXPECT_NE(info.out.find(c.type), std::string::npos) << info.out;
        EXPECT_NE(info.out.find(c.frames), std::string::npos) << info.out;
        // The Orvo output is written next to its input, with ".orv" added to the full name.
        const std::string out = c.name + ".orv";
        const ToolRun orvo = run_shell(tool_command("orvo", {c.name, out}));
        ASSERT_EQ(orvo.status, 0) << orvo.out;
        const ToolRun back = run_shell(tool_command("kvtinfo", {out}));
        EXPECT_NE(back.out.find("Type: Orvo\n"), std::string::npos) << back.out;
        // The frame count must survive compression: 3, 2 and 1 frames come back as 3, 2 and 1.
        EXPECT_NE(back.out.find(c.frames), std::string::npos) << back.out;
    }
}

// kvtinfo lists an AVI movie's streams: the pictures' coding, size, rate and
// frames, the sound's coding, rate, bits, channels and length; a stream the
// readers do not decode is named as such.
TEST(ContainerInputs, KvtinfoListsTheTracksOfAnAviMovie) {
    ScratchDir dir;
    AviVideoSpec video;
    video.width = 16, video.height = 8, video.bits = 8, video.compression = 1;  // RLE8
    // Rate over scale is 30000/1001, which kvtinfo prints as 29.970 frames per second.
    video.rate = 30000, video.scale = 1001;
    // Each of the four frames is four bytes of coded data; the second byte differs between frames.
    for (int k = 0; k < 4; ++k) video.frames.push_back({16, uint8_t(k), 0, 1});
    AviSoundSpec pcm;
    pcm.channels = 2, pcm.bits = 16, pcm.rate = 11025;
    // Each chunk holds 735 stereo 16-bit sample frames of 4 bytes. Four chunks make 11,760 bytes,
    // and at 44,100 bytes a second that is 0.2667 s, printed cut to 0:00:00.266.
    for (int k = 0; k < 4; ++k) pcm.chunks.push_back(std::vector<uint8_t>(4 * 735, 0));
    AviSoundSpec coded = pcm;
    // The coded stream copies the PCM spec but changes its format tag. kvtinfo shows the tag as
    // hex "0161" and marks the stream not decoded, with no bits or length.
    coded.format_tag = 0x161, coded.scale = 735, coded.block_align = 4 * 735, coded.bytes_per_second = 44100;
    write_avi(dir.file("pcm.avi"), video, &pcm);
    write_avi(dir.file("coded.avi"), video, &coded);
    struct Case {
        std::string name;
        std::vector<std::string> lines;
    } cases[] = {
        {dir.file("pcm.avi"),
         {"Video track 1: RLE8, 16 x 8, 8 bits, 30000/1001 (29.970 frames per second), 4 frames\n",
          "Sound track 1: PCM, 11025 Hz, 16 bits, stereo, 11,760 bytes, 0:00:00.266\n"}},
        {dir.file("coded.avi"),
         {"Video track 1: RLE8, 16 x 8, 8 bits, 30000/1001",
          "Sound track 1: 0161, 11025 Hz, stereo, not decoded\n"}},
    };
    for (const Case& c : cases) {
        const ToolRun info = run_shell(tool_command("kvtinfo", {c.name}));
        ASSERT_EQ(info.status, 0) << info.out;
        // Each expected line only needs to appear somewhere in the output, so other lines may come
        // between them.
        for (const std::string& line : c.lines)
            EXPECT_NE(info.out.find(line), std::string::npos) << line << info.out;
    }
}

}  // namespace
