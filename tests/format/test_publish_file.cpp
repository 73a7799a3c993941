// Publishing an output: what Open finds at the output and temporary names and
// what it does about it, what Commit and Abandon leave behind, and that an old
// output survives every failure byte for byte.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/format/publish_file.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using fw::OutputUse;
using fw::PublishError;
using fw::PublishFile;
using fw::PublishResult;

void write_text(const std::string& path, const std::string& text) {
    // The temporary stream is flushed and closed at the end of the statement.
    std::ofstream(path, std::ios::binary) << text;
}

std::string read_text(const std::string& path) {
    // A missing file gives an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool write_all(int fd, const std::string& text) {
    // True only when one write call takes every byte.
    return ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// Each test gets its own scratch folder, with the temporary name being the output name plus
// ".tmp".
class PublishFileTest : public ::testing::Test {
protected:
    std::string out() const { return dir_.file("out.orv"); }
    std::string temp() const { return dir_.file("out.orv.tmp"); }
    fwtest::ScratchDir dir_;
};

// Every situation at the output and temporary names, with what Open answers
// and what must hold afterwards (nothing of anyone else's touched).
TEST_F(PublishFileTest, WhatOpenFindsAndDoes) {
    // setup builds the situation; others and replaceable name the run's inputs; expected is Open's
    // answer; check runs afterwards to confirm nothing it must not touch was changed.
    struct Case {
        const char* name;
        std::function<void(const std::string& out, const std::string& temp, const std::string& dir)> setup;
        OutputUse use;
        std::vector<std::string> others, replaceable;  // relative to the scratch folder
        PublishError expected;
        std::function<void(const std::string& out, const std::string& temp, const std::string& dir)> check;
    };
    const auto nothing = [](const std::string&, const std::string&, const std::string&) {};
    const Case cases[] = {
        {"nothing there", nothing, OutputUse::kSeekable, {}, {}, PublishError::kNone, nothing},
        {"symlink at the temporary name",
         [](const std::string&, const std::string& temp, const std::string& dir) {
             write_text(dir + "/victim", "precious");
             fs::create_symlink(dir + "/victim", temp);
         },
         OutputUse::kSeekable,
         {},
         {},
         PublishError::kTempNotOurs,
         [](const std::string&, const std::string& temp, const std::string& dir) {
             EXPECT_EQ(read_text(dir + "/victim"), "precious");
             EXPECT_TRUE(fs::is_symlink(temp));
         }},
        {"dangling symlink at the temporary name",
         [](const std::string&, const std::string& temp, const std::string& dir) {
             fs::create_symlink(dir + "/made", temp);
         },
         OutputUse::kSeekable,
         {},
         {},
         PublishError::kTempNotOurs,
         [](const std::string&, const std::string&, const std::string& dir) {
             EXPECT_FALSE(fs::exists(dir + "/made"));
         }},
        {"second link at the temporary name",
         [](const std::string&, const std::string& temp, const std::string& dir) {
             write_text(dir + "/other", "linked");
             fs::create_hard_link(dir + "/other", temp);
         },
         OutputUse::kSeekable,
         {},
         {},
         PublishError::kTempNotOurs,
         [](const std::string&, const std::string&, const std::string& dir) {
             EXPECT_EQ(read_text(dir + "/other"), "linked");
         }},
        {"folder at the temporary name",
         [](const std::string&, const std::string& temp, const std::string&) { fs::create_directory(temp); },
         OutputUse::kSeekable,
         {},
         {},
         PublishError::kTempNotOurs,
         nothing},
        {"stale temporary of ours",
         [](const std::string&, const std::string& temp, const std::string&) { write_text(temp, "half"); },
         OutputUse::kSeekable,
         {},
         {},
         PublishError::kNone,
         nothing},
        {"an input at the temporary name",
         [](const std::string&, const std::string& temp, const std::string&) { write_text(temp, "input"); },
         OutputUse::kSeekable,
         {"out.orv.tmp"},
         {},
         PublishError::kIsInput,
         [](const std::string&, const std::string& temp, const std::string&) {
             EXPECT_EQ(read_text(temp), "input");
         }},
        {"a replaceable input at the temporary name",
         [](const std::string&, const std::string& temp, const std::string&) { write_text(temp, "input"); },
         OutputUse::kSeekable,
         {},
         {"out.orv.tmp"},
         PublishError::kIsInput,
         [](const std::string&, const std::string& temp, const std::string&) {
             EXPECT_EQ(read_text(temp), "input");
         }},
        {"the input under another name is the output",
         [](const std::string& out, const std::string&, const std::string& dir) {
             write_text(out, "input");
             fs::create_hard_link(out, dir + "/alias");
         },
         OutputUse::kSeekable,
         {"alias"},
         {},
         PublishError::kIsInput,
         [](const std::string& out, const std::string&, const std::string&) {
             EXPECT_EQ(read_text(out), "input");
         }},
        {"a replaceable input is the output",
         [](const std::string& out, const std::string&, const std::string&) { write_text(out, "movie"); },
         OutputUse::kSeekable,
         {},
         {"out.orv"},
         PublishError::kNone,
         nothing},
        {"folder at the output name",
         [](const std::string& out, const std::string&, const std::string&) { fs::create_directory(out); },
         OutputUse::kSeekable,
         {},
         {},
         PublishError::kNotAFile,
         nothing},
        {"FIFO output for a format that seeks",
         [](const std::string& out, const std::string&, const std::string&) {
             ASSERT_EQ(::mkfifo(out.c_str(), 0600), 0);
         },
         OutputUse::kSeekable,
         {},
         {},
         PublishError::kNeedsSeeking,
         [](const std::string& out, const std::string& temp, const std::string&) {
             EXPECT_TRUE(fs::is_fifo(out));
             EXPECT_FALSE(fs::exists(temp));
         }},
        {"symlink to a device for a format that seeks",
         [](const std::string& out, const std::string&, const std::string&) {
             fs::create_symlink("/dev/null", out);
         },
         OutputUse::kSeekable,
         {},
         {},
         PublishError::kNeedsSeeking,
         [](const std::string& out, const std::string&, const std::string&) {
             EXPECT_TRUE(fs::is_symlink(out));
             EXPECT_TRUE(fs::is_character_file("/dev/null"));
         }},
        {"missing folder", nothing, OutputUse::kSeekable, {}, {}, PublishError::kSystem, nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fwtest::ScratchDir dir;
        const std::string d = dir.path().string();
        // This case is chosen by name and puts the output in a folder that does not exist.
        const bool missing_folder = std::string(c.name) == "missing folder";
        const std::string out = missing_folder ? d + "/no/out.orv" : d + "/out.orv";
        const std::string temp = out + ".tmp";
        c.setup(out, temp, d);
        std::vector<std::string> others, replaceable;
        for (const std::string& n : c.others) others.push_back(d + "/" + n);
        for (const std::string& n : c.replaceable) replaceable.push_back(d + "/" + n);
        const fw::PublishInputs inputs{others, replaceable};
        // Check looks without creating anything, so a missing folder shows
        // only when the temporary is created.
        if (c.expected != PublishError::kSystem) {
            EXPECT_EQ(PublishFile::Check(out, c.use, inputs).error, c.expected);
        }
        PublishFile file;
        const PublishResult opened = file.Open(out, c.use, inputs);
        EXPECT_EQ(opened.error, c.expected) << fw::PublishErrorText(opened, out);
        // Every failure has a message and leaves no open descriptor.
        if (c.expected != PublishError::kNone) {
            EXPECT_FALSE(fw::PublishErrorText(opened, out).empty());
            EXPECT_LT(file.fd(), 0);
        } else {
            ASSERT_GE(file.fd(), 0);
            EXPECT_TRUE(write_all(file.fd(), "new"));
            ASSERT_TRUE(file.Commit()) << c.name;
            EXPECT_EQ(read_text(out), "new");
            EXPECT_FALSE(fs::exists(temp));
        }
        c.check(out, temp, d);
    }
}

// After commit the output has a different inode, so it was replaced by a move rather than
// rewritten in place, yet it keeps mode 0640.
TEST_F(PublishFileTest, ReplacesTheOldOutputInOneMoveAndKeepsItsPermissions) {
    write_text(out(), "old output");
    ::chmod(out().c_str(), 0640);
    struct stat before {};
    ASSERT_EQ(::stat(out().c_str(), &before), 0);
    PublishFile file;
    ASSERT_TRUE(file.Open(out(), OutputUse::kSeekable));
    EXPECT_EQ(file.temp(), temp());
    EXPECT_TRUE(write_all(file.fd(), "new output"));
    EXPECT_EQ(read_text(out()), "old output");  // untouched until the move
    ASSERT_TRUE(file.Commit());
    struct stat after {};
    ASSERT_EQ(::stat(out().c_str(), &after), 0);
    EXPECT_EQ(read_text(out()), "new output");
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 0777, 0640u);
    EXPECT_FALSE(fs::exists(temp()));
}

// For a relative link and a dangling one alike, the temporary sits next to the resolved target.
// The link survives, and the dangling one's target is created.
TEST_F(PublishFileTest, SymlinkOutputsAreWrittenThroughToTheirTarget) {
    fs::create_directory(dir_.file("real"));
    write_text(dir_.file("real/movie.orv"), "old");
    fs::create_symlink("real/movie.orv", out());  // relative link
    fs::create_symlink(dir_.file("real/new.orv"), dir_.file("dangling.orv"));
    for (const std::string& link : {out(), dir_.file("dangling.orv")}) {
        SCOPED_TRACE(link);
        PublishFile file;
        ASSERT_TRUE(file.Open(link, OutputUse::kSeekable));
        EXPECT_EQ(file.temp(), file.target() + ".tmp");
        EXPECT_TRUE(write_all(file.fd(), "through"));
        ASSERT_TRUE(file.Commit());
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(read_text(link), "through");
    }
    EXPECT_EQ(read_text(dir_.file("real/movie.orv")), "through");
    EXPECT_EQ(read_text(dir_.file("real/new.orv")), "through");
}

TEST_F(PublishFileTest, StreamsGoStraightIntoDevicesAndFifos) {
    PublishFile null_device;
    ASSERT_TRUE(null_device.Open("/dev/null", OutputUse::kStream));
    // A stream into a device is written directly, with no temporary.
    EXPECT_TRUE(null_device.direct());
    EXPECT_TRUE(write_all(null_device.fd(), "gone"));
    EXPECT_TRUE(null_device.Commit());
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    ASSERT_EQ(::mkfifo(out().c_str(), 0600), 0);
    // The reader is opened first and non-blocking, because opening a FIFO for writing blocks until
    // a reader exists, while a non-blocking read open returns at once.
    const int reader = ::open(out().c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    PublishFile fifo;
    ASSERT_TRUE(fifo.Open(out(), OutputUse::kStream));
    EXPECT_TRUE(write_all(fifo.fd(), "piped"));
    EXPECT_TRUE(fifo.Commit());
    // Zero-filled, so the 5 bytes read form a terminated string.
    char got[8] = {};
    EXPECT_EQ(::read(reader, got, sizeof got), 5);
    EXPECT_STREQ(got, "piped");
    ::close(reader);
    EXPECT_TRUE(fs::is_fifo(out()));
}

// A second writer of the same output is refused while the first one runs,
// and takes over the first one's temporary only once that one is gone.
TEST_F(PublishFileTest, ATemporaryInUseIsRefusedAndAStaleOneReplaced) {
    write_text(out(), "old");
    PublishFile first;
    ASSERT_TRUE(first.Open(out(), OutputUse::kSeekable));
    PublishFile second;
    // While the first writer holds its temporary, a second Open on the same output is refused.
    const PublishResult busy = second.Open(out(), OutputUse::kSeekable);
    EXPECT_EQ(busy.error, PublishError::kTempInUse);
    EXPECT_NE(fw::PublishErrorText(busy, out()).find("another run is writing it"), std::string::npos);
    EXPECT_TRUE(write_all(first.fd(), "first"));
    ASSERT_TRUE(first.Commit());
    EXPECT_EQ(read_text(out()), "first");

    // A run killed while writing leaves its temporary unlocked: that is stale.
    write_text(temp(), "killed run");
    ASSERT_TRUE(second.Open(out(), OutputUse::kSeekable));
    // Length 0 shows the temporary was truncated or recreated.
    EXPECT_EQ(::lseek(second.fd(), 0, SEEK_END), 0);  // a fresh file, not the stale one reopened
    // Abandon removes the temporary and leaves the committed output as it was.
    second.Abandon();
    EXPECT_FALSE(fs::exists(temp()));
    EXPECT_EQ(read_text(out()), "first");
}

TEST_F(PublishFileTest, AbandonLeavesTheOldOutputAndNoTemporary) {
    write_text(out(), "old");
    {
        PublishFile file;
        ASSERT_TRUE(file.Open(out(), OutputUse::kSeekable));
        EXPECT_TRUE(write_all(file.fd(), "never published"));
    }  // going out of scope abandons
    EXPECT_EQ(read_text(out()), "old");
    EXPECT_FALSE(fs::exists(temp()));
}

TEST_F(PublishFileTest, AFailedMoveKeepsTheCompleteFileUnderTheTemporaryName) {
    PublishFile file;
    ASSERT_TRUE(file.Open(out(), OutputUse::kSeekable));
    EXPECT_TRUE(write_all(file.fd(), "complete"));
    // A folder appears at the output name while the file is written.
    fs::create_directory(out());
    write_text(out() + "/inside", "x");
    const PublishResult moved = file.Commit();
    // The move fails, so the finished data stays under the temporary name and the folder is left
    // untouched.
    EXPECT_EQ(moved.error, PublishError::kNotMoved);
    EXPECT_EQ(file.temp(), temp());
    EXPECT_EQ(read_text(temp()), "complete");
    EXPECT_EQ(read_text(out() + "/inside"), "x");
}

}  // namespace
