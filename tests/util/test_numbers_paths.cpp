// Number formatting, frame durations, temporary names and path helpers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "kvt_strings.h"
#include "tests/support/test_env.h"

namespace {

// Values are grouped in threes with commas. buf is filled with 'x' first, so CommaNum itself must
// end the string; the largest value needs 26 characters plus the terminator, within 32.
TEST(CommaNum, Cases) {
    const std::pair<uint64_t, const char*> cases[] = {
        {0, "0"},
        {7, "7"},
        {999, "999"},
        {1000, "1,000"},
        {1234567, "1,234,567"},
        {100000, "100,000"},
        {18446744073709551615ull, "18,446,744,073,709,551,615"},
    };
    for (const auto& [value, text] : cases) {
        char buf[32];
        std::memset(buf, 'x', sizeof buf);
        EXPECT_STREQ(CommaNum(buf, value), text);
    }
}

// Below a second the text is milliseconds, below a minute whole seconds (59999 gives 59), below an
// hour minutes and seconds, then hours and minutes; a count of 1 takes the singular. 4294967295 ms
// is 1193 full hours plus 2.79 minutes, shown as 2.
TEST(GetElapsedTime, Cases) {
    const std::pair<uint32_t, const char*> cases[] = {
        {0, "0 milliseconds"},
        {1, "1 millisecond"},
        {999, "999 milliseconds"},
        {1000, "1 second"},
        {59999, "59 seconds"},
        {60000, "1 minute 0 seconds"},
        {65000, "1 minute 5 seconds"},
        {121000, "2 minutes 1 second"},
        {3600000, "1 hour 0 minutes"},
        {7260000, "2 hours 1 minute"},
        {4294967295u, "1193 hours 2 minutes"},
    };
    for (const auto& [ms, text] : cases) {
        char buf[32];
        EXPECT_STREQ(GetElapsedTime(buf, ms), text);
    }
}

TEST(MakeFrameRate, Cases) {
    // Per the table: a positive value gives 100000 divided by it with the fraction dropped (15
    // gives 6666), but never below 5. A negative value down to -1500 gives its magnitude times
    // 100, and below that the magnitude itself. INT32_MIN, whose magnitude does not fit, gives
    // INT32_MAX.
    const std::pair<int32_t, int32_t> cases[] = {
        {0, 0},          {15, 6666},
        {25, 4000},      {-66, 6600},
        {-1500, 150000}, {-1501, 1501},
        {-1, 100},       {30000, 5},
        {1000000, 5},  // never below 5
        {-3, 300},       {INT32_MIN, INT32_MAX},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(MakeFrameRate(in), out) << in;
}

// The 32-bit value is printed as signed, so 4294967295 gives "-1". The returned pointer must sit
// on the terminating zero.
TEST(U32toa, WritesSignedAndReturnsEnd) {
    const std::pair<uint32_t, const char*> cases[] = {
        {0, "0"}, {42, "42"}, {4294967295u, "-1"}, {2147483648u, "-2147483648"}, {2147483647u, "2147483647"}};
    for (const auto& [value, text] : cases) {
        char buf[16];
        char* end = U32toa(buf, value);
        EXPECT_STREQ(buf, text);
        EXPECT_EQ(end, buf + std::strlen(text));
    }
    // atoU32 takes the leading signed number and stops at the first non-digit.
    EXPECT_EQ(atoU32("-12x"), -12);
    const char* s = "abc";
    EXPECT_EQ(findchar(s, 'b'), s + 1);
    EXPECT_EQ(findchar(s, 'z'), nullptr);
}

TEST(GetTempName, Cases) {
    const struct {
        const char* dir;
        const char* prefix;
        uint32_t seed;
        const char* out;
    } cases[] = {
        {"", "t", 16, "tBAAAAAA.AAA"},
        {"/tmp/", "", 0x12345678, "/tmp/IHGFEDCB.AAA"},
        {"/tmp/", "longprefix", 0, "/tmp/longpref.AAA"},
        {"d/", "ab", 0xFFFFFFFF, "d/abPPPPPP.AAA"},
    };
    for (const auto& c : cases) {
        char out[KVT_MAX_PATH];
        EXPECT_STREQ(GetTempName(out, c.dir, c.prefix, c.seed), c.out);
    }
    // A 250-character directory leaves no room, so the result is an empty string; out starts as
    // "x" to show it is overwritten.
    const std::string long_dir(250, 'd');
    char out[KVT_MAX_PATH] = "x";
    EXPECT_STREQ(GetTempName(out, long_dir.c_str(), "t", 1), "");
}

TEST(HasExtension, Cases) {
    // The offset of the dot that starts the extension, or -1 for none. Only the last path
    // component counts, so "dir.d/" gives nothing. A leading dot counts (".hidden" is 0), as does
    // a trailing one ("a." is 1).
    const std::pair<const char*, int> cases[] = {
        {"/tmp/dir.d/file", -1},
        {"a.b.c", 3},
        {".hidden", 0},
        {"name", -1},
        {"/x/.y", 3},
        {"dir/", -1},
        {"a.", 1},
        {"", -1},
    };
    for (const auto& [name, at] : cases) {
        const char* p = HasExtension(name);
        EXPECT_EQ(p ? static_cast<int>(p - name) : -1, at) << name;
    }
}

TEST(AddBackslash, Cases) {
    // Blanks are trimmed at both ends, and '/' is added unless the text is empty or already ends
    // in one.
    const std::pair<const char*, const char*> cases[] = {
        {"/tmp", "/tmp/"}, {" /tmp/ ", "/tmp/"}, {"", ""}, {"  ", ""}, {"a", "a/"}};
    for (const auto& [in, out] : cases) {
        char buf[KVT_MAX_PATH];
        std::strcpy(buf, in);
        AddBackslash(buf);
        EXPECT_STREQ(buf, out);
    }
    char full[KVT_MAX_PATH];
    // 255 characters leave no room for '/' plus the terminator, so the buffer stays unchanged.
    std::memset(full, 'a', 255);
    full[255] = 0;
    AddBackslash(full);
    EXPECT_EQ(std::strlen(full), 255u);  // refused: no room for the separator
}

// Runs the body with the current directory set to `dir`, restoring it after.
class InDirectory {
public:
    // Saves the working directory and switches to `dir`; the destructor restores it even when an
    // ASSERT leaves the test early.
    explicit InDirectory(const std::filesystem::path& dir) : saved_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~InDirectory() { std::filesystem::current_path(saved_); }

private:
    std::filesystem::path saved_;
};

TEST(Paths, ExpandFileNameAndGetDrive) {
    fwtest::ScratchDir scratch;
    const std::string base = std::filesystem::canonical(scratch.path()).string();
    InDirectory in(base);
    // Relative names are joined to the working directory. "." segments, ".." segments and doubled
    // slashes are folded away, ".." at the root stays at the root, and a trailing '/' is kept.
    const std::pair<std::string, std::string> cases[] = {
        {"a.orv", base + "/a.orv"}, {"./x/../b", base + "/b"}, {"/usr//lib/./", "/usr/lib/"}, {"/..", "/"},
        {"/a/b/..", "/a"},          {"sub/", base + "/sub/"},
    };
    for (const auto& [in_path, out] : cases) {
        char buf[KVT_MAX_PATH];
        std::strcpy(buf, in_path.c_str());
        ExpandFileName(buf);
        EXPECT_EQ(std::string(buf), out) << in_path;
    }
    char buf[KVT_MAX_PATH] = "rel";
    // GetDrive is expected to return '/' and expand the buffer in place as well.
    EXPECT_EQ(GetDrive(buf), '/');
    EXPECT_EQ(std::string(buf), base + "/rel");
    // A result that would not fit stays as it was.
    std::string deep(240, 'n');
    InDirectory again(base);
    char longbuf[KVT_MAX_PATH];
    std::strcpy(longbuf, deep.c_str());
    // Whether this case runs depends on the scratch path length; only when base + '/' + 240
    // characters cannot fit is the unchanged buffer checked.
    if (base.size() + 1 + deep.size() >= KVT_MAX_PATH) {
        ExpandFileName(longbuf);
        EXPECT_EQ(std::string(longbuf), deep);
    }
}

TEST(Paths, IsDirectory) {
    fwtest::ScratchDir scratch;
    const std::string base = std::filesystem::canonical(scratch.path()).string();
    std::filesystem::create_directory(base + "/sub dir");
    std::ofstream(base + "/file.txt") << "x";
    const auto start = std::filesystem::current_path();

    const struct {
        std::string in;
        bool is_dir;
        std::string normalised;
    } cases[] = {
        {" " + base + "/sub dir/ ", true, base + "/sub dir"},
        {base + "/file.txt", false, base + "/file.txt"},
        {base + "/missing", false, base + "/missing"},
        {"/", true, "/"},
    };
    for (const auto& c : cases) {
        char buf[KVT_MAX_PATH];
        std::strcpy(buf, c.in.c_str());
        EXPECT_EQ(IsDirectory(buf, 0) != 0, c.is_dir) << c.in;
        EXPECT_EQ(std::string(buf), c.normalised);
        EXPECT_EQ(std::filesystem::current_path(), start);
    }
    char buf[KVT_MAX_PATH];
    std::strcpy(buf, (base + "/sub dir").c_str());
    // A second argument of 1 changes into the directory, so the start directory is restored by
    // hand afterwards.
    EXPECT_EQ(IsDirectory(buf, 1), 1);
    EXPECT_EQ(std::filesystem::current_path().string(), base + "/sub dir");
    std::filesystem::current_path(start);
}

TEST(Paths, GetFilePieces) {
    fwtest::ScratchDir scratch;
    const std::string base = std::filesystem::canonical(scratch.path()).string();
    std::filesystem::create_directory(base + "/d.dir");
    const std::string file = base + "/d.dir/clip.take.orv";
    const struct {
        std::string in;
        int drive, dir, name, ext;
        std::string out;
    } cases[] = {
        {file, 1, 1, 1, 1, file},
        {file, 0, 1, 0, 0, base + "/d.dir/"},
        {file, 0, 0, 1, 0, "clip.take"},
        {file, 0, 0, 0, 1, ".orv"},
        {file, 0, 0, 1, 1, "clip.take.orv"},
        {base + "/d.dir", 1, 1, 0, 0, base + "/d.dir/"},  // an existing directory ends in '/'
        {base + "/d.dir", 0, 0, 1, 0, ""},
        {base + "/d.dir/", 0, 0, 1, 1, ""},
        {base + "/d.dir/noext", 0, 0, 1, 1, "noext"},
        {"   ", 1, 1, 1, 1, ""},
        {"/", 0, 1, 0, 0, "/"},
    };
    for (const auto& c : cases) {
        char buf[KVT_MAX_PATH];
        std::strcpy(buf, c.in.c_str());
        GetFilePieces(buf, c.drive, c.dir, c.name, c.ext);
        EXPECT_EQ(std::string(buf), c.out) << c.in << " " << c.drive << c.dir << c.name << c.ext;
    }
}

TEST(Files, KvtFileSize) {
    fwtest::ScratchDir scratch;
    std::ofstream(scratch.file("five")) << "12345";
    std::ofstream(scratch.file("empty"));
    EXPECT_EQ(kvtfilesize(scratch.file("five").c_str()), 5u);
    EXPECT_EQ(kvtfilesize(scratch.file("empty").c_str()), 0u);
    // Missing files, a null name and a directory all give 0, the same as an empty file.
    EXPECT_EQ(kvtfilesize(scratch.file("missing").c_str()), 0u);
    EXPECT_EQ(kvtfilesize(nullptr), 0u);
    EXPECT_EQ(kvtfilesize(scratch.path().c_str()), 0u);  // a directory is not a file
    const std::string long_name = scratch.file(std::string(200, 'n'));
    std::ofstream(long_name) << "abc";
    EXPECT_EQ(kvtfilesize(long_name.c_str()), 3u);
}

}  // namespace
