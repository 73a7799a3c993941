// kvtinfo describes every input kind a frame source reads: its type name,
// picture, depth, frames, rate, sound and alpha.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/input/input_test_support.h"

namespace {

using namespace fwtest;

// Copies v into four bytes in the host's byte order, so on a little-endian host u32(2) gives the
// bytes 02 00 00 00; the raw-frames file below is built from these pieces.
std::string u32(uint32_t v) {
    std::string s(4, '\0');
    std::memcpy(s.data(), &v, 4);
    return s;
}

TEST(KvtinfoKinds, EachKindIsDescribed) {
    ScratchDir dir;
    const std::string clip = dir.file("clip.y4m"), raw = dir.file("frames.raw"), list = dir.file("two.lst");
    write_bytes(clip, y4m_clip(20, 10, 4, "30000:1001"));
    // Each of the two frames carries 32 bytes of one letter, which is 8 x 4 pictures at the
    // expected 8 bits per pixel; the expected Frames and Picture lines match the 2, 8 and 4 that
    // follow the tag.
    write_bytes(raw, "RAWB" + u32(2) + u32(8) + u32(4) + u32(4000) + u32(1) + std::string(32, 'a') + u32(1) +
                         std::string(32, 'b'));
    // The list names the same 4-frame clip twice, the second time with /s2; the expected total of
    // 7 means that entry adds 3 frames, not 4.
    write_bytes(list, "\"" + clip + "\"\n\"" + clip + "\" /s2\n");
    struct Case {
        std::string name;
        std::vector<std::string> lines;
    } cases[] = {
        {clip,
         {"Type: YUV4MPEG2\n", "Picture: 20 x 10\n", "Depth: 32 bits per pixel\n", "Frames: 4\n",
          "Frame rate: 30000/1001 (29.970 frames per second)\n", "Sound: none\n"}},
        {raw,
         {"Type: Raw frames (RAWB)\n", "Picture: 8 x 4\n", "Depth: 8 bits per pixel\n", "Frames: 2\n",
          "Frame rate: 25/1"}},
        {list, {"Type: List\n", "Frames: 7\n", "Frame rate: 30000/1001"}},
    };
    for (const Case& c : cases) {
        // Lines are matched as substrings, so other output lines don't matter; an expected line
        // with no trailing newline, such as "Frame rate: 25/1", lets more text follow on that
        // line.
        const ToolRun r = run_shell(tool_command("kvtinfo", {c.name}));
        ASSERT_EQ(r.status, 0) << r.out;
        for (const std::string& line : c.lines)
            EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
    }
    // Without ImageMagick the TGA case is skipped. The fill colour has a fourth, partial alpha
    // byte, which the tool must report as an alpha channel.
    if (have_imagemagick()) {
        const std::string png = dir.file("alpha.tga");
        convert({"-size", "9x7", "xc:#11223380", png});
        const ToolRun r = run_shell(tool_command("kvtinfo", {png}));
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find("Type: TGA still image\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Alpha channel: yes\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Frame rate: 15/1"), std::string::npos) << r.out;
    }
    // A path that doesn't exist gives status 1 and an error naming that path.
    const ToolRun missing = run_shell(tool_command("kvtinfo", {dir.file("none.png")}));
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.out.find("Error opening: " + dir.file("none.png")), std::string::npos) << missing.out;
}

}  // namespace
