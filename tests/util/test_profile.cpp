// Integers from the INI profile: sections and keys without case, blanks
// around names and values, the leading number of a value, and the fallback.
#include <gtest/gtest.h>

#include <cstdlib>

#include "kvtutil/util/profile.h"
#include "tests/support/test_env.h"
#include "tests/util/kvt_file_helpers.h"

namespace fwtest {
namespace {

std::string text_of(const std::string& path) {
    const std::vector<uint8_t> bytes = slurp(path);
    return {bytes.begin(), bytes.end()};
}

TEST(Profile, IntegersFromSectionsAndKeys) {
    ScratchDir dir;
    const std::string ini = dir.file("p.ini");
    spit(ini, std::string("Debug=9\n[Zembra]\r\nDebug = 1\r\nLevel=-12x\nEmpty=\nWord=abc\n"
                          "[Other]\nDebug=5\n[zembra]\nLate=3\n"));
    setenv("FRAMEWRIGHT_CONFIG", ini.c_str(), 1);
    struct Case {
        const char* section;
        const char* key;
        int32_t want;
    };
    const Case cases[] = {
        {"Zembra", "Debug", 1},  {"ZEMBRA", "debug", 1},   {"Zembra", "Level", -12},
        {"Zembra", "Empty", 77}, {"Zembra", "Word", 77},   {"Other", "Debug", 5},
        {"Zembra", "Late", 3},   {"Missing", "Debug", 77}, {"Zembra", "None", 77},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fw::profile_get_int(c.section, c.key, 77), c.want) << c.section << c.key;
    setenv("FRAMEWRIGHT_CONFIG", dir.file("absent.ini").c_str(), 1);
    EXPECT_EQ(fw::profile_get_int("Zembra", "Debug", 4), 4);
}

TEST(Profile, TextsAreWrittenBackKeepingOtherLines) {
    ScratchDir dir;
    const std::string ini = dir.file("sub/p.ini");  // the folder does not exist yet
    setenv("FRAMEWRIGHT_CONFIG", ini.c_str(), 1);
    EXPECT_EQ(fw::profile_get_string("Framewright", "ZembComp", "/l104"), "/l104");
    ASSERT_TRUE(fw::profile_set_string("Framewright", "ZembComp", "/l90 /o\"a b.zmb\""));
    ASSERT_TRUE(fw::profile_set_string("Zembra", "Debug", "1"));
    ASSERT_TRUE(fw::profile_set_string("framewright", "Path", "/home/me/clips"));
    ASSERT_TRUE(fw::profile_set_string("Framewright", "ZembComp", ""));
    EXPECT_EQ(text_of(ini), "[Framewright]\nZembComp=\nPath=/home/me/clips\n[Zembra]\nDebug=1\n");
    EXPECT_EQ(fw::profile_get_string("Framewright", "ZembComp", "/l104"), "");  // stored empty is not missing
    EXPECT_EQ(fw::profile_get_string("Framewright", "Path", "", 5), "/home");
    EXPECT_EQ(fw::profile_get_int("Zembra", "Debug", 0), 1);
    // Comments, blank lines and unknown keys survive; a new key lands after the section's last line.
    spit(ini, std::string("; mine\n[Framewright]\nX=1\n\n[Other]\nK=v\n"));
    ASSERT_TRUE(fw::profile_set_string("Framewright", "Y", "2"));
    EXPECT_EQ(text_of(ini), "; mine\n[Framewright]\nX=1\nY=2\n\n[Other]\nK=v\n");
    EXPECT_FALSE(fw::profile_set_string("Framewright", "X", "two\nlines"));
    EXPECT_EQ(fw::profile_get_int("Framewright", "X", 0), 1);
}

}  // namespace
}  // namespace fwtest
