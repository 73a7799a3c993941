// Damaged inputs: a still whose header is broken is refused with the open
// error; one whose picture data is broken opens, and its frame is worked
// around (the last delivered picture, black before the first) with the warning
// sent once per process.
#include <algorithm>

#include "input_test_support.h"

namespace {

using namespace fwtest;

// Compared whole by count(), so the warning text here must match the message exactly, character
// for character.
constexpr const char* kWarning =
    "Crashed while reading this file (possibly corrupted)!!\n\nThe Framewright will attempt to work around "
    "the crash.";

// The PNG chunk tag searched for below; std::end(kIdat) - 1 leaves out the terminating NUL so the
// search matches only the four letters.
constexpr char kIdat[] = "IDAT";

// Counts recorded messages whose text equals `text` exactly (not by prefix) and whose kind equals
// `kind`.
size_t count(const std::string& text, uint32_t kind) {
    return static_cast<size_t>(std::count_if(messages().begin(), messages().end(), [&](const Message& m) {
        return m.text == text && m.kind == kind;
    }));
}

// Each test starts from an empty message log and a fresh 24x16 gradient PNG made with
// ImageMagick's convert in its own scratch directory.
class Damaged : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_IMAGEMAGICK();
        messages().clear();
        good_ = dir_.file("good.png");
        convert({"-size", "24x16", "gradient:#80ff00-#0000ff", good_});
    }
    // `file` cut to `keep` bytes.
    std::string cut(const std::string& file, size_t keep, const std::string& name) {
        std::vector<uint8_t> bytes = read_bytes(file);
        // The min keeps a `keep` larger than the file from growing it, so the result is always a
        // prefix of the file.
        bytes.resize(std::min(bytes.size(), keep));
        const std::string path = dir_.file(name);
        write_bytes(path, std::string(bytes.begin(), bytes.end()));
        return path;
    }
    ScratchDir dir_;
    std::string good_;
};

TEST_F(Damaged, BrokenHeadersAreRefusedWithTheOpenError) {
    // Each format is converted from the same good PNG, so only the cut differs between cases.
    for (const char* ext : {"png", "bmp", "tga", "pcx", "tif", "gif", "jpg"}) {
        SCOPED_TRACE(ext);
        const std::string whole = dir_.file(std::string("whole.") + ext);
        convert({good_, whole});
        // An empty file and two short prefixes of it, each written over the same broken.<ext>
        // name.
        for (size_t keep : {0, 3, 9}) {
            const std::string path = cut(whole, keep, std::string("broken.") + ext);
            // Cleared for each cut so has_message sees only the messages of this open.
            messages().clear();
            EXPECT_FALSE(Source(open_plain(path)));
            EXPECT_TRUE(has_message("Error opening: " + path, MESSAGE_ERROR)) << all_messages();
        }
    }
    // A name with an extension that does not exist.
    messages().clear();
    const std::string absent = dir_.file("absent.png");
    EXPECT_FALSE(Source(open_plain(absent)));
    EXPECT_TRUE(has_message("Error opening: " + absent, MESSAGE_ERROR));
}

TEST_F(Damaged, BrokenPictureDataIsWorkedAroundAndWarnedOnce) {
    const size_t size = read_bytes(good_).size();
    // The first half of the file: the start of the file stays, so it still opens, and the picture
    // data ends early.
    const std::string first = cut(good_, size / 2, "first.png");
    // The second keeps its length but has bytes of its compressed data changed.
    std::vector<uint8_t> bytes = read_bytes(good_);
    const auto idat = std::search(bytes.begin(), bytes.end(), std::begin(kIdat), std::end(kIdat) - 1);
    ASSERT_NE(idat, bytes.end());
    // idat points at the 'I' of the tag; offsets 4 and 5 are the two-byte zlib header of the chunk
    // data, so 6 to 11 flip bytes of the deflate stream itself while the chunk length stays right.
    for (int i = 6; i < 12; ++i) idat[i] ^= 0x5A;
    const std::string second = dir_.file("second.png");
    write_bytes(second, std::string(bytes.begin(), bytes.end()));
    for (const std::string& path : {first, second}) {
        SCOPED_TRACE(path);
        Source fs(open_plain(path));
        ASSERT_TRUE(fs) << all_messages();
        // A return of 1 means a frame was delivered even though its data was broken.
        ASSERT_EQ(get(fs.get()), 1);
        // Nothing was delivered before: the picture is black.
        for (uint32_t y = 0; y < fs->output_height; ++y)
            for (uint32_t x = 0; x < fs->output_width * 4; ++x)
                ASSERT_EQ(fs->output[y * fs->output_pitch + x], 0);
    }
    // Two damaged files give two progress messages, one per crash, but the warning only once.
    EXPECT_EQ(count(kWarning, MESSAGE_WARNING), 1u) << all_messages();
    EXPECT_EQ(count("Crash while reading input file...", MESSAGE_PROGRESS), 2u) << all_messages();
}

TEST_F(Damaged, ADamagedMemberRepeatsTheLastGoodPicture) {
    const std::string broken = cut(good_, read_bytes(good_).size() / 2, "broken.png");
    const std::string list = dir_.file("mixed.lst");
    // A list file of two quoted paths, one per line: the good still, then the half-cut one.
    write_bytes(list, "\"" + good_ + "\"\n\"" + broken + "\"\n");
    Source fs(open_plain(list));
    ASSERT_TRUE(fs) << all_messages();
    ASSERT_EQ(fs->output_frame_count, 2u);
    ASSERT_EQ(get(fs.get()), 1);
    const std::vector<uint8_t> first(fs->output, fs->output + fs->output_pitch * fs->output_height);
    ASSERT_EQ(get(fs.get()), 1);
    // The damaged second member gives the same bytes as the first frame.
    EXPECT_TRUE(std::equal(first.begin(), first.end(), fs->output));
    // The first pixel is not black, so the equality above is not just black against black.
    EXPECT_NE(first[0] | first[1] | first[2], 0);
}

TEST_F(Damaged, ListsOfJunkNameTheMemberThatFailed) {
    const std::string list = dir_.file("junk.lst");
    // Bytes that cannot name a file; sizeof - 1 drops the terminating NUL.
    constexpr char kJunk[] = "\x01\x02\xff garbage \x7f\n";
    write_bytes(list, std::string(kJunk, sizeof kJunk - 1));
    EXPECT_FALSE(Source(open_plain(list)));
    bool named = false;
    for (const Message& m : messages())
        named |= m.kind == MESSAGE_ERROR && m.text.starts_with("Error opening: ");
    EXPECT_TRUE(named) << all_messages();
}

}  // namespace
