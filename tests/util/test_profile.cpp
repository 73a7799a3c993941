// Integers from the INI profile: sections and keys without case, blanks
// around names and values, the leading number of a value, and the fallback.
#include <gtest/gtest.h>

#include <cstdlib>

#include "kvtutil/util/profile.h"
#include "tests/support/test_env.h"
#include "tests/util/kvt_file_helpers.h"

namespace fwtest {
namespace {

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
        {"Zembra", "Debug", 1}, {"ZEMBRA", "debug", 1}, {"Zembra", "Level", -12}, {"Zembra", "Empty", 77},
        {"Zembra", "Word", 77}, {"Other", "Debug", 5},  {"Zembra", "Late", 3},    {"Missing", "Debug", 77},
        {"Zembra", "None", 77},
    };
    for (const Case& c : cases) EXPECT_EQ(fw::profile_get_int(c.section, c.key, 77), c.want) << c.section << c.key;
    setenv("FRAMEWRIGHT_CONFIG", dir.file("absent.ini").c_str(), 1);
    EXPECT_EQ(fw::profile_get_int("Zembra", "Debug", 4), 4);
}

}  // namespace
}  // namespace fwtest
