// Numbered sequences and list files: the names a pattern yields, gaps,
// descending runs, /S and /E in frames and in milliseconds, repeats, lists
// inside lists, comments, and the messages for missing members and
// empty lists.
#include <filesystem>
#include <map>

#include "input_test_support.h"
#include "kvtutil/input/list_entries.h"

namespace {

using namespace fwtest;

// Reads every output frame; returns the gray level of each.
std::vector<uint32_t> levels(FrameSource* fs) {
    std::vector<uint32_t> out;
    for (uint32_t k = 0; k < fs->output_frame_count; ++k) {
        EXPECT_EQ(get(fs), 1) << all_messages();
        out.push_back(gray_level(*fs));
    }
    EXPECT_EQ(fs->end_reached, 1u);
    return out;
}

class Sequences : public ::testing::Test {
protected:
    void SetUp() override {
        messages().clear();
        // shot001.y4m .. shot009.y4m: one frame each, flat gray; the level
        // tells the number (Y4M is the input kind that needs no outside tool).
        for (uint32_t n = 1; n <= 9; ++n) write_bytes(shot(n), y4m_clip(8, 8, 1, "25:1", 16 + 20 * n));
        for (uint32_t n = 1; n <= 9; ++n) {
            Source fs(open_plain(shot(n)));
            ASSERT_TRUE(fs);
            ASSERT_EQ(get(fs.get()), 1);
            level_of_[gray_level(*fs)] = n;
        }
    }
    std::string shot(uint32_t n) const {
        char name[32];
        std::snprintf(name, sizeof name, "shot%03u.y4m", n);
        return dir_.file(name);
    }
    std::string pattern(const std::string& suffix) const { return dir_.file("shot???.y4m" + suffix); }
    // The file numbers a source shows, frame by frame.
    std::vector<uint32_t> numbers(FrameSource* fs) {
        std::vector<uint32_t> out;
        for (uint32_t level : levels(fs)) out.push_back(level_of_[level]);
        return out;
    }

    ScratchDir dir_;
    std::map<uint32_t, uint32_t> level_of_;
};

TEST(SequenceNames, DigitsFillTheQuestionMarksFromTheRight) {
    using fw::input::sequence_name;
    EXPECT_EQ(sequence_name("f??.bmp", 8), "f08.bmp");
    EXPECT_EQ(sequence_name("f??.bmp", 12), "f12.bmp");
    EXPECT_EQ(sequence_name("f?.bmp", 10), "f0.bmp");  // digits that do not fit are dropped
    EXPECT_EQ(sequence_name("f?.bmp", 12), "f2.bmp");
    EXPECT_EQ(sequence_name("a?b??", 345), "a3b45");
}

TEST_F(Sequences, PatternsRunUpDownAndToTheFirstGap) {
    struct Case {
        std::string suffix;
        std::vector<uint32_t> expected;
    } cases[] = {
        {"*1-9", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"*3-5", {3, 4, 5}},
        {"*5-3", {5, 4, 3}},  // a descending run
        {"*7", {7, 8, 9}},    // no last number: up to the first missing file
        {"", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.suffix);
        Source fs(open_plain(pattern(c.suffix)));
        ASSERT_TRUE(fs) << all_messages();
        EXPECT_EQ(fs->kind, static_cast<uint32_t>(FRAME_SOURCE_LIST));
        EXPECT_STREQ(fs->type_name, "List");
        EXPECT_EQ(fs->frame_count, c.expected.size());
        EXPECT_EQ(fs->output_frame_count, c.expected.size());
        EXPECT_EQ(fs->source_width, 8u);
        EXPECT_EQ(fs->source_num, 25u);
        EXPECT_EQ(numbers(fs.get()), c.expected);
        // A second pass after a reset shows the same frames.
        GFileReset(fs.get());
        EXPECT_EQ(numbers(fs.get()), c.expected);
    }
}

TEST_F(Sequences, AGapInsideAnExplicitRunIsTheMissingFilesOpenError) {
    std::filesystem::remove(shot(4));
    Source fs(open_plain(pattern("*2-6")));
    EXPECT_FALSE(fs);
    EXPECT_TRUE(has_message("Error opening: " + shot(4), MESSAGE_ERROR)) << all_messages();
    // Without a last number the gap ends the run instead.
    Source open_ended(open_plain(pattern("*2")));
    ASSERT_TRUE(open_ended);
    EXPECT_EQ(numbers(open_ended.get()), (std::vector<uint32_t>{2, 3}));
}

TEST_F(Sequences, RangeOfTheWholeSequenceSkipsIntoTheRightMember) {
    Source fs(open_plain(pattern("*1-9"), 0, 4, 6));
    ASSERT_TRUE(fs);
    EXPECT_EQ(fs->frame_count, 3u);
    EXPECT_EQ(numbers(fs.get()), (std::vector<uint32_t>{4, 5, 6}));
}

class ListFiles : public Sequences {
protected:
    std::string list(const std::string& name, const std::string& text) {
        const std::string path = dir_.file(name);
        write_bytes(path, text);
        return path;
    }
    std::string quoted(const std::string& s) { return "\"" + s + "\""; }
};

TEST_F(ListFiles, LinesCommentsRepeatsRangesAndNestedLists) {
    // A clip of 10 frames at 10 frames per second: levels 100, 102, ... 118.
    const std::string clip = dir_.file("clip.y4m");
    write_bytes(clip, y4m_clip(8, 8, 10, "10:1", 100, 2));
    const std::string inner = list("inner.lst", quoted(shot(2)) + "\r\n" + quoted(shot(3)) + "\r\n");
    const std::string outer = list("outer.lst",
                                   "# a comment line\r\n"
                                   "\r\n" +
                                       quoted(shot(1)) + " /L3\r\n" +         // three times
                                       quoted(clip) + " /S3 /E5\r\n" +        // frames 3..5
                                       quoted(clip) + " /S-250 /E-450\r\n" +  // 250 ms..450 ms: frames 3..5
                                       quoted(inner) + "\r\n" +               // a list inside the list
                                       quoted(pattern("*9-8")) + "\r\n");
    Source fs(open_plain(outer));
    ASSERT_TRUE(fs) << all_messages();
    EXPECT_EQ(fs->kind, static_cast<uint32_t>(FRAME_SOURCE_LIST));
    EXPECT_STREQ(fs->file_name, outer.c_str());
    EXPECT_EQ(fs->frame_count, 3u + 3 + 3 + 2 + 2);
    EXPECT_EQ(fs->file_size, 3 * read_bytes(shot(1)).size() + 2 * read_bytes(clip).size() +
                                 read_bytes(shot(2)).size() + read_bytes(shot(3)).size() +
                                 read_bytes(shot(8)).size() + read_bytes(shot(9)).size());
    const std::vector<uint32_t> got = levels(fs.get());
    ASSERT_EQ(got.size(), 13u);
    std::vector<uint32_t> shots;
    for (size_t i : {0, 1, 2, 9, 10, 11, 12}) shots.push_back(level_of_[got[i]]);
    EXPECT_EQ(shots, (std::vector<uint32_t>{1, 1, 1, 2, 3, 9, 8}));
    // Both ranges of the clip show the same three frames, in order.
    EXPECT_EQ(got[3], got[6]);
    EXPECT_EQ(got[4], got[7]);
    EXPECT_EQ(got[5], got[8]);
    EXPECT_LT(got[3], got[4]);
    EXPECT_LT(got[4], got[5]);
    // Only "Opening", "Skipping" and progress lines were sent.
    for (const Message& m : messages()) EXPECT_LE(m.kind, MESSAGE_PROGRESS_FIRST) << m.text;
}

TEST_F(ListFiles, MissingMembersAndEmptyListsAreReported) {
    const std::string missing = dir_.file("missing.y4m");
    struct Case {
        std::string text;
        std::string message;
    } cases[] = {
        {quoted(shot(1)) + "\r\n" + quoted(missing) + "\r\n", "Error opening: " + missing},
        {"# nothing but a comment\r\n\r\n", "No files in the list file."},
        {"", "No files in the list file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        messages().clear();
        EXPECT_FALSE(Source(open_plain(list("case.lst", c.text))));
        EXPECT_TRUE(has_message(c.message, MESSAGE_ERROR)) << all_messages();
    }
    messages().clear();
    const std::string absent = dir_.file("absent.lst");
    EXPECT_FALSE(Source(open_plain(absent)));
    EXPECT_TRUE(has_message("Error opening: " + absent, MESSAGE_ERROR)) << all_messages();
}

TEST_F(ListFiles, AListThatNamesItselfIsRefused) {
    const std::string self = dir_.file("self.lst");
    write_bytes(self, quoted(shot(1)) + "\n" + quoted(self) + "\n");
    EXPECT_FALSE(Source(open_plain(self)));
    EXPECT_TRUE(has_message("Error opening: " + self, MESSAGE_ERROR)) << all_messages();
}

TEST_F(ListFiles, MembersAreOpenedOneAtATime) {
    const std::string path =
        list("three.lst", quoted(shot(1)) + "\n" + quoted(shot(2)) + "\n" + quoted(shot(3)) + "\n");
    Source fs(open_plain(path));
    ASSERT_TRUE(fs);
    messages().clear();
    for (uint32_t k = 0; k < 3; ++k) {
        ASSERT_EQ(get(fs.get()), 1);
        size_t opened = 0;
        for (const Message& m : messages()) opened += m.text.starts_with("Opening ");
        EXPECT_EQ(opened, k + 1);  // one member per frame, each opened when reached
    }
}

}  // namespace
