// The reader's trace lines on standard error, switched on by "Debug" = 1 in
// the profile's "Zembra" section (read once, at the first open of the
// process, so this program sets its own profile first).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "tests/support/test_env.h"
#include "tests/util/kvt_file_helpers.h"
#include "tests/zembra/zembra_test_util.h"

namespace fwtest {
namespace {

// Gives the handle's address as a decimal integer, which is the form the trace lines print.
std::string id_of(const void* p) { return std::to_string(reinterpret_cast<uintptr_t>(p)); }

TEST(ZembraTrace, LinesForOpenFailureAndClose) {
    ScratchDir dir;
    const std::string ini = dir.file("profile.ini");
    // The section header has spaces and lower case, and the value is 257 followed by a comment
    // after ';'. Because the test expects tracing to be on, this spelling must still enable it;
    // the [Framewright] Debug=0 entry must not affect it.
    spit(ini, std::string("[Framewright]\nDebug=0\n\n [ zembra ]\n debug = 257 ; low byte 1\n"));
    // The profile is set before this program's first ZembOpen, because the setting is read only
    // then.
    setenv("FRAMEWRIGHT_CONFIG", ini.c_str(), 1);

    MovieSpec spec;
    spec.width = 4;
    spec.coded_height = 4;
    std::vector<FrameSpec> frames(1);
    fw::zembra::code_picture(std::vector<uint8_t>(16, 0), 4, 4, false,
                             std::vector<BlockRun>{{3, 1, FullMode::kNormal, std::nullopt}},
                             frames[0].picture);
    const std::string good = dir.file("good.zmb");
    ASSERT_TRUE(fw::zembra::write_zembra(good.c_str(), spec, frames));
    const std::string bad = dir.file("bad.zmb");
    // 200 bytes of 'Z' make a file that opens but fails the format check.
    spit(bad, std::string(200, 'Z'));

    // Capture starts only after writing, so only the reader's lines are compared.
    testing::internal::CaptureStderr();
    ZembMovie* movie = ZembOpen(good.c_str(), 0, 0);
    ASSERT_NE(movie, nullptr);
    const std::string id = id_of(movie);
    ZembClose(movie);
    EXPECT_EQ(ZembOpen(dir.file("missing.zmb").c_str(), 0, 0), nullptr);
    EXPECT_EQ(ZembOpen(bad.c_str(), 0, 0), nullptr);
    // Opens the movie by descriptor through ZEMB_FD_SOURCE and ZEMB_OPEN_HANDLE, so the trace
    // prints the handle number instead of a path.
    const int fd = open(good.c_str(), O_RDONLY | O_CLOEXEC);
    movie = ZembOpen(ZEMB_FD_SOURCE(fd), ZEMB_OPEN_HANDLE, 0);
    const std::string id2 = id_of(movie);
    ZembClose(movie);
    close(fd);
    const std::string text = testing::internal::GetCapturedStderr();

    // Every line ends in \r\n. A failed open prints its file line and then the reason, with no
    // returned or close line.
    std::ostringstream want;
    want << "ZembOpen - file: " << good << "\r\n"
         << "ZembOpen returned: " << id << "\r\n"
         << "ZembClose: " << id << "\r\n"
         << "ZembOpen - file: " << dir.file("missing.zmb") << "\r\n"
         << "Couldn't open the Zembra file\r\n"
         << "ZembOpen - file: " << bad << "\r\n"
         << "Wasn't a Zembra file\r\n"
         << "ZembOpen - file handle: " << fd << "\r\n"
         << "ZembOpen returned: " << id2 << "\r\n"
         << "ZembClose: " << id2 << "\r\n";
    EXPECT_EQ(text, want.str());
}

}  // namespace
}  // namespace fwtest
