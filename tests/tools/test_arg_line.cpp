// Joining program arguments into one switch line and reading it back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/common/arg_line.h"

namespace {

// By these cases an argument is a switch when it starts with '/' and has no further '/' outside a
// quoted part: "/o\"/tmp/x y.orv\"" is a switch, while "/o/tmp/x" and "/home/me/out.orv" are
// names. A lone "/" counts as a switch, and an empty argument does not.
TEST(ArgLine, SwitchArguments) {
    const std::pair<const char*, bool> cases[] = {
        {"/d300000", true},
        {"/o\"/tmp/x y.orv\"", true},
        {"/home/me/out.orv", false},
        {"in.y4m", false},
        {"/#12", true},
        {"/", true},
        {"/o/tmp/x", false},
        {"", false},
        {"/-o", true},
    };
    for (const auto& [arg, is_switch] : cases)
        EXPECT_EQ(fw::tools::is_switch_argument(arg), is_switch) << arg;
}

// Each case gives the arguments and the exact line expected back. Names are wrapped in double
// quotes, switches are copied as they are, and single spaces go between them. For example,
// {"/#42", "a"} becomes /#42 "a".
TEST(ArgLine, JoinCases) {
    const struct {
        std::vector<const char*> args;
        const char* line;
    } cases[] = {
        {{"in.y4m", "/home/me/out.orv", "/d300000", "/o\"/tmp/x y.orv\""},
         "\"in.y4m\" \"/home/me/out.orv\" /d300000 /o\"/tmp/x y.orv\""},
        {{"/tmp/my clip.orv"}, "\"/tmp/my clip.orv\""},
        {{"/#42", "a"}, "/#42 \"a\""},
        {{""}, "\"\""},
        {{}, ""},
    };
    for (const auto& c : cases) {
        std::string line, error;
        ASSERT_TRUE(fw::tools::join_arguments(c.args, line, error)) << error;
        EXPECT_EQ(line, c.line);
    }
}

TEST(ArgLine, RefusesArgumentsThatCannotBeWrittenSafely) {
    // A quote in a name would let the name's text be read as switches.
    const std::vector<std::vector<const char*>> cases = {
        {"a\" /d1 \"b"},
        {"/o\"unpaired"},
    };
    for (const auto& args : cases) {
        std::string line, error;
        // Either argument would leave an odd number of quotes in the line, so joining fails
        // instead of writing it.
        EXPECT_FALSE(fw::tools::join_arguments(args, line, error)) << args[0];
        // The error text quotes the argument that was refused, so the caller can report which one
        // it was.
        EXPECT_NE(error.find(args[0]), std::string::npos);
    }
}

TEST(ArgLine, ReadsBackNamesAndSwitches) {
    const char* argv[] = {
        "orvo",   "/home/me/in put.y4m", "/tmp/out.orv", "/d300000", "/o\"/tmp/x y.orv\"", "/#77", "/L",
        "/tmp/L5"};
    fw::tools::ArgLine line;
    std::string error;
    // argv[0] ("orvo") is the program and is not read as a name. The 8 passed here is the full
    // array length.
    ASSERT_TRUE(fw::tools::read_arg_line(8, argv, line, error)) << error;
    // The /#77 switch fills owner directly rather than being kept among the other switches.
    EXPECT_EQ(line.owner, 77);
    // Switch letters are looked up in upper case even though the line wrote /d. The 0 is the
    // default, returned only when the switch is absent.
    EXPECT_EQ(line.number('D', 0), 300000);
    bool found = false;
    // The switch's text comes back without its surrounding quotes, and found reports that /O was
    // present.
    EXPECT_EQ(line.text('O', "", &found), "/tmp/x y.orv");
    EXPECT_TRUE(found);
    EXPECT_EQ(line.number('L', 9), 9);  // /tmp/L5 is a name, not the switch /L5
    EXPECT_TRUE(line.flag('L'));
    // Names come back in their order on the line, with switches skipped. An empty string marks the
    // end.
    EXPECT_EQ(line.next_name(), "/home/me/in put.y4m");
    EXPECT_EQ(line.next_name(), "/tmp/out.orv");
    EXPECT_EQ(line.next_name(), "/tmp/L5");
    EXPECT_EQ(line.next_name(), "");
}

TEST(ArgLine, OwnerForms) {
    const struct {
        std::vector<const char*> argv;
        KVTWindow owner;
    } cases[] = {
        {{"tool", "x"}, 0},   {{"tool", "/#5"}, 5},     {{"tool", "/#"}, -1},
        {{"tool", "/#0"}, 0}, {{"tool", "/tmp/#5"}, 0},
    };
    for (const auto& c : cases) {
        fw::tools::ArgLine line;
        std::string error;
        ASSERT_TRUE(fw::tools::read_arg_line(static_cast<int>(c.argv.size()), c.argv.data(), line, error));
        EXPECT_EQ(line.owner, c.owner) << c.argv[1];
    }
}

}  // namespace
