// Every program against the ways an output can destroy a file or a switch can
// take a wrong value: symlinks and inputs at the temporary name, devices,
// FIFOs and symlinks as outputs, an input as the output, numbers past 32 bits
// and outside their ranges, unknown, repeated and extra arguments, damaged
// inputs; two runs on one output; full and read-only filesystems.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"

namespace {

namespace fs = std::filesystem;
using fwtest::ToolRun;

// Reads the whole file as raw bytes. A missing or unreadable file gives an empty string rather
// than an error, so a check on a file that is absent fails as a content mismatch.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The temporary stream truncates any existing file and is closed at the end of this statement, so
// the bytes are on disk before the caller's next step.
void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Gray frames that brighten from frame to frame.
std::string make_clip(uint32_t w, uint32_t h, uint32_t frames) {
    // The frame rate, interlacing, aspect and colour format are fixed; only the size and the frame
    // count vary.
    std::string s =
        "YUV4MPEG2 W" + std::to_string(w) + " H" + std::to_string(h) + " F25:1 Ip A1:1 C420jpeg\n";
    // Frame k has all luma bytes set to 40 + 10k, so four frames give 40, 50, 60 and 70.
    for (uint32_t k = 0; k < frames; ++k) {
        s += "FRAME\n";
        // The multiplication is done in size_t; for 320 by 240 the luma plane is 76800 bytes.
        s += std::string(size_t{w} * h, static_cast<char>(40 + 10 * k));
        // The two chroma planes are each rounded up to half the width and half the height and are
        // set to 128. For 16 by 16 that is 2 * 8 * 8 = 128 bytes, which makes 384 bytes per frame
        // with the luma.
        s += std::string(2 * size_t{(w + 1) / 2} * ((h + 1) / 2), static_cast<char>(128));
    }
    return s;
}

// Appends the low n bytes of v, least significant first, as the little-endian WAV fields require.
void put(std::string& b, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b += static_cast<char>(v >> (8 * i));
}

// 16-bit mono PCM at 8000 Hz: a square wave of `samples` samples.
std::string make_wave(uint32_t samples) {
    // The RIFF size counts everything after its own field: 36 header bytes plus two bytes per
    // sample.
    std::string b = "RIFF";
    put(b, 36 + samples * 2, 4);
    b += "WAVEfmt ";
    // The fmt chunk is 16 bytes long, with format 1 (PCM) and 1 channel. The byte rate of 16000 is
    // 8000 samples times 2 bytes, and the block align is 2.
    put(b, 16, 4);
    put(b, 1, 2);
    put(b, 1, 2);
    put(b, 8000, 4);
    put(b, 16000, 4);
    put(b, 2, 2);
    put(b, 16, 2);
    b += "data";
    put(b, samples * 2, 4);
    // Each sample is +6000 or the two's-complement form of -6000, and the sign flips every 20
    // samples. make_wave(8000) therefore holds one second of sound in 200 periods.
    for (uint32_t i = 0; i < samples; ++i) put(b, (i / 20) % 2 ? 6000 : static_cast<uint16_t>(-6000), 2);
    return b;
}

ToolRun run_tool(const char* tool, const std::vector<std::string>& args) {
    // The second argument to run_shell is where the tool's standard input comes from;
    // TwoRunsOnOneOutput passes a FIFO there together with the input name "-".
    return fwtest::run_shell(fwtest::tool_command(tool, args), "/dev/null");
}

// A scratch folder holding the inputs every case starts from: clip.y4m (4
// frames), movie.orv (made from it), sound.wav, and voiced.orv (the movie with
// the sound as track 1).
class ToolSafety : public ::testing::Test {
protected:
    // The inputs are built once for the whole suite. movie.orv must exist before orvomix can add
    // sound.wav to it to make voiced.orv, so the order of these runs matters.
    static void SetUpTestSuite() {
        // The folder is held through a static pointer so it outlives each test; it is freed in
        // TearDownTestSuite.
        inputs_ = new fwtest::ScratchDir();
        const std::string d = inputs_->path().string();
        write_file(d + "/clip.y4m", make_clip(16, 16, 4));
        write_file(d + "/sound.wav", make_wave(8000));
        const ToolRun made = run_tool("orvo", {d + "/clip.y4m", d + "/movie.orv"});
        // A fatal failure here returns from the setup, so voiced.orv is never made.
        ASSERT_EQ(made.status, 0) << made.out;
        const ToolRun voiced = run_tool("orvomix", {d + "/movie.orv", d + "/sound.wav", d + "/voiced.orv"});
        ASSERT_EQ(voiced.status, 0) << voiced.out;
    }
    static void TearDownTestSuite() {
        // The pointer is reset to null after the delete so no dangling value is left in the static
        // member.
        delete inputs_;
        inputs_ = nullptr;
    }

    struct Case {
        const char* name;
        // Runs after the inputs are copied and before the tool is started. It may overwrite an
        // input or place a link, FIFO or file at a name the tool will write.
        std::function<void(const std::string& dir)> setup;
        // The "@" prefix lets a case name a file without knowing the case's folder, which is only
        // made when the case runs.
        std::vector<std::string> args;  // "@x" is the file x of the case's folder
        // The tools use 0 for success, 1 for a failure while working and 2 for a bad command line.
        int status;
        // This is matched as a substring of the tool's combined output, not as the whole text.
        const char* message;
        // Runs after the tool has finished, to check what it left on disk.
        std::function<void(const std::string& dir)> check;
    };

    // Each case runs in a fresh folder holding copies of the inputs.
    void run_cases(const char* tool, const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(tool) + ": " + c.name);
            // Every case gets its own folder, so one case's outputs, links or damaged inputs never
            // reach the next.
            fwtest::ScratchDir dir;
            const std::string d = dir.path().string();
            for (const char* name : {"clip.y4m", "sound.wav", "movie.orv", "voiced.orv"}) {
                // copy_file fails if the destination exists. It cannot exist here because the
                // folder was just made.
                fs::copy_file(inputs_->file(name), d + "/" + name);
            }
            if (c.setup) c.setup(d);
            std::vector<std::string> args;
            for (const std::string& a : c.args)
                args.push_back(a.starts_with('@') ? d + "/" + a.substr(1) : a);
            const ToolRun r = run_tool(tool, args);
            EXPECT_EQ(r.status, c.status) << r.out;
            // An empty expected message always matches, because find("") returns 0; the cases that
            // use "" check only the status and their check function.
            EXPECT_NE(r.out.find(c.message), std::string::npos) << "expected: " << c.message << "\n" << r.out;
            if (c.check) c.check(d);
        }
    }

    // This holds the pristine inputs. Cases may compare against it because the copies in the case
    // folder are the files a tool might damage.
    static fwtest::ScratchDir* inputs_;
};

fwtest::ScratchDir* ToolSafety::inputs_ = nullptr;

// Setups and checks shared by the tables.
std::function<void(const std::string&)> victim_behind_temp(const std::string& output) {
    // The link sits at the output name plus ".tmp", where the tool would put its temporary file.
    // Writing through it would overwrite "victim", which stands in for a file the user does not
    // own.
    return [output](const std::string& d) {
        write_file(d + "/victim", "another user's file");
        fs::create_symlink(d + "/victim", d + "/" + output + ".tmp");
    };
}
// Passes only if the victim's contents are unchanged byte for byte.
void victim_intact(const std::string& d) { EXPECT_EQ(read_file(d + "/victim"), "another user's file"); }

std::function<void(const std::string&)> copy_as(const std::string& from, const std::string& to) {
    // Makes a second copy of an input under the name the tool would use for its temporary file.
    return [from, to](const std::string& d) { fs::copy_file(d + "/" + from, d + "/" + to); };
}
std::function<void(const std::string&)> same_as_input(const std::string& name, const std::string& input) {
    // Confirms that the file at the temporary name was left equal to the input it was copied from.
    return [name, input](const std::string& d) {
        EXPECT_EQ(read_file(d + "/" + name), read_file(d + "/" + input));
    };
}
std::function<void(const std::string&)> link_to_null(const std::string& name) {
    // A device reached through a symlink. Tools that refuse devices must also refuse them through
    // a link.
    return [name](const std::string& d) { fs::create_symlink("/dev/null", d + "/" + name); };
}
// Fails only if the tool replaced /dev/null itself rather than the link in the case's folder.
void null_still_a_device(const std::string&) { EXPECT_TRUE(fs::is_character_file("/dev/null")); }
std::function<void(const std::string&)> absent(const std::string& name) {
    // Used after refused runs to show that no output was created, not even an empty one.
    return [name](const std::string& d) { EXPECT_FALSE(fs::exists(d + "/" + name)); };
}

TEST_F(ToolSafety, Orvo) {
    // c_str() stays valid for the whole run_cases call, because refused lives until the end of
    // this test.
    const std::string refused = "out of range; give";
    run_cases(
        "orvo",
        {
            {"symlink at the temporary name",
             victim_behind_temp("out.orv"),
             {"@clip.y4m", "@out.orv", "/o"},
             1,
             "is in the way",
             victim_intact},
            {"input at the temporary name",
             copy_as("clip.y4m", "clip.tmp"),
             {"@clip.tmp", "@clip", "/o"},
             1,
             "would overwrite the input",
             same_as_input("clip.tmp", "clip.y4m")},
            {"device output with /o",
             link_to_null("out.orv"),
             {"@clip.y4m", "@out.orv", "/o"},
             1,
             "it is a device or pipe",
             null_still_a_device},
            {"FIFO output with /o",
             [](const std::string& d) { ::mkfifo((d + "/out.orv").c_str(), 0600); },
             {"@clip.y4m", "@out.orv", "/o"},
             1,
             "it is a device or pipe",
             [](const std::string& d) { EXPECT_TRUE(fs::is_fifo(d + "/out.orv")); }},
            {"symlink output written through",
             [](const std::string& d) { fs::create_symlink("real.orv", d + "/out.orv"); },
             {"@clip.y4m", "@out.orv"},
             0,
             "Compressed 4 frames",
             [](const std::string& d) {
                 // Writing through the link must keep out.orv a symlink and put the compressed
                 // movie into real.orv. The output matches movie.orv because both come from the
                 // same clip with the same switches.
                 EXPECT_TRUE(fs::is_symlink(d + "/out.orv"));
                 EXPECT_EQ(read_file(d + "/real.orv"), read_file(d + "/movie.orv"));
             }},
            {"/p0",
             nullptr,
             {"@clip.y4m", "@out.orv", "/p0"},
             2,
             "Switch /p0: out of range; give 2 to 64",
             absent("out.orv")},
            {"/p1", nullptr, {"@clip.y4m", "@out.orv", "/p1"}, 2, refused.c_str(), nullptr},
            {"/p65", nullptr, {"@clip.y4m", "@out.orv", "/p65"}, 2, refused.c_str(), nullptr},
            {"/i6",
             nullptr,
             {"@clip.y4m", "@out.orv", "/i6"},
             2,
             "0 to 5 (playback scaling), or 100 to 105",
             nullptr},
            {"/i99", nullptr, {"@clip.y4m", "@out.orv", "/i99"}, 2, refused.c_str(), nullptr},
            {"/i106", nullptr, {"@clip.y4m", "@out.orv", "/i106"}, 2, refused.c_str(), nullptr},
            {"/i199", nullptr, {"@clip.y4m", "@out.orv", "/i199"}, 2, refused.c_str(), nullptr},
            {"/z1", nullptr, {"@clip.y4m", "@out.orv", "/z1"}, 2, refused.c_str(), nullptr},
            {"/z99", nullptr, {"@clip.y4m", "@out.orv", "/z99"}, 2, refused.c_str(), nullptr},
            {"/z300", nullptr, {"@clip.y4m", "@out.orv", "/z300"}, 2, refused.c_str(), nullptr},
            {"/s0", nullptr, {"@clip.y4m", "@out.orv", "/s0"}, 2, "give 1 to 16777215", nullptr},
            {"/m1;0", nullptr, {"@clip.y4m", "@out.orv", "/m1;0"}, 2, "can't be 0", nullptr},
            {"/f1;0", nullptr, {"@clip.y4m", "@out.orv", "/f1;0"}, 2, "can't be 0", nullptr},
            {"/d past 32 bits",
             nullptr,
             {"@clip.y4m", "@out.orv", "/d4294967296"},
             2,
             "give 1 to 2147483647",
             nullptr},
            {"/k past 32 bits",
             nullptr,
             {"@clip.y4m", "@out.orv", "/k4294967297"},
             2,
             refused.c_str(),
             nullptr},
            {"repeated switch",
             nullptr,
             {"@clip.y4m", "@out.orv", "/p5", "/p6"},
             2,
             "Switch /p is given more than once",
             nullptr},
            {"bare switch", nullptr, {"@clip.y4m", "@out.orv", "/p"}, 2, "Switch /p needs a value", nullptr},
            {"unknown switch", nullptr, {"@clip.y4m", "@out.orv", "/q"}, 2, "Unknown switch: /q", nullptr},
            {"extra name",
             nullptr,
             {"@clip.y4m", "@out.orv", "@more.orv"},
             2,
             "Unexpected argument",
             absent("out.orv")},
            {"damaged frame marker",
             [](const std::string& d) {
                 // The nested finds locate the first "FRAME", then the second one after it, then
                 // the third. The third marker is changed to "FRAXE", which is why the expected
                 // message names frame 3.
                 std::string clip = read_file(d + "/clip.y4m");
                 clip.replace(clip.find("FRAME", clip.find("FRAME", clip.find("FRAME") + 1) + 1), 5, "FRAXE");
                 write_file(d + "/clip.y4m", clip);
             },
             {"@clip.y4m", "@out.orv"},
             1,
             "Frame 3 of the input does not start with FRAME",
             absent("out.orv")},
            {"NUL in the header",
             [](const std::string& d) {
                 // The length is passed explicitly so the bytes after the embedded NUL are kept;
                 // the char* constructor alone would stop at the NUL. The expected message shows
                 // the NUL escaped as \x00.
                 write_file(d + "/clip.y4m", std::string("YUV4MPEG2 W16 H16 F25:1 Cx\0yz\n", 31));
             },
             {"@clip.y4m", "@out.orv"},
             1,
             "Colour format 'Cx\\x00yz'",
             nullptr},
            {"one frame",
             [](const std::string& d) { write_file(d + "/clip.y4m", make_clip(16, 16, 1)); },
             {"@clip.y4m", "@out.orv"},
             0,
             "Compressed 1 frame (",
             nullptr},
            {"missing folder",
             nullptr,
             {"@clip.y4m", "@no/out.orv"},
             1,
             "No such file or directory",
             nullptr},
        });
}

// Unlike orvo, orvoconv accepts a device output with /o and writes to it directly instead of
// through a temporary file.
TEST_F(ToolSafety, Orvoconv) {
    run_cases(
        "orvoconv",
        {
            {"symlink at the temporary name",
             victim_behind_temp("dec.y4m"),
             {"@movie.orv", "@dec.y4m", "/o"},
             1,
             "is in the way",
             victim_intact},
            {"input at the temporary name",
             copy_as("movie.orv", "dec.y4m.tmp"),
             {"@dec.y4m.tmp", "@dec.y4m", "/o"},
             1,
             "would overwrite the input",
             same_as_input("dec.y4m.tmp", "movie.orv")},
            {"device output with /o: written directly",
             link_to_null("dec.y4m"),
             {"@movie.orv", "@dec.y4m", "/o"},
             0,
             "",
             [](const std::string& d) {
                 // The link must still be a link and /dev/null still a device, so the write went
                 // to the device without either one being replaced.
                 null_still_a_device(d);
                 EXPECT_TRUE(fs::is_symlink(d + "/dec.y4m"));
             }},
            {"symlink output written through",
             [](const std::string& d) {
                 // The link target is relative, so it resolves to real.y4m in the same folder as
                 // the link.
                 write_file(d + "/real.y4m", "old");
                 fs::create_symlink("real.y4m", d + "/dec.y4m");
             },
             {"@movie.orv", "@dec.y4m", "/o"},
             0,
             "",
             [](const std::string& d) {
                 EXPECT_TRUE(fs::is_symlink(d + "/dec.y4m"));
                 // Only the nine-byte YUV4MPEG2 signature is compared, because the decoded frames
                 // are not fixed here.
                 EXPECT_EQ(read_file(d + "/real.y4m").substr(0, 9), "YUV4MPEG2");
             }},
            {"existing output without /o",
             [](const std::string& d) { write_file(d + "/dec.y4m", "old"); },
             {"@movie.orv", "@dec.y4m"},
             1,
             "exists and was not overwritten",
             [](const std::string& d) { EXPECT_EQ(read_file(d + "/dec.y4m"), "old"); }},
            {"existing output with /o",
             [](const std::string& d) { write_file(d + "/dec.y4m", "old"); },
             {"@movie.orv", "@dec.y4m", "/o"},
             0,
             "",
             [](const std::string& d) { EXPECT_EQ(read_file(d + "/dec.y4m").substr(0, 9), "YUV4MPEG2"); }},
            {"input is the output",
             nullptr,
             {"@movie.orv", "@movie.orv", "/o"},
             1,
             "must be different",
             [](const std::string& d) {
                 // The comparison uses the suite's pristine movie, because the case folder's copy
                 // is the file that would be damaged.
                 EXPECT_EQ(read_file(d + "/movie.orv"), read_file(inputs_->file("movie.orv")));
             }},
            {"/t past 32 bits",
             nullptr,
             {"@voiced.orv", "@s.wav", "/t4294967298"},
             2,
             "give 1 to 4294967295",
             absent("s.wav")},
            {"/t0", nullptr, {"@voiced.orv", "@s.wav", "/t0"}, 2, "give 1 to 4294967295", absent("s.wav")},
            {"missing track",
             nullptr,
             {"@voiced.orv", "@s.wav", "/t2"},
             1,
             "The movie has no sound track 2 (it has 1).",
             absent("s.wav")},
            {"damaged sound-track header",
             [](const std::string& d) {
                 std::string movie = read_file(d + "/voiced.orv");
                 // Four bytes at offset 44 of voiced.orv are zeroed; the tool must report the
                 // track as damaged rather than write a sound file.
                 movie.replace(44, 4, std::string(4, '\0'));  // the track's largest decoded packet
                 write_file(d + "/voiced.orv", movie);
             },
             {"@voiced.orv", "@s.wav"},
             1,
             "Sound track 1 is damaged",
             absent("s.wav")},
            {"extra name",
             nullptr,
             {"@movie.orv", "@b.y4m", "@c.y4m"},
             2,
             "Unexpected argument",
             [](const std::string& d) {
                 // Neither name may be created when a surplus argument is refused.
                 EXPECT_FALSE(fs::exists(d + "/b.y4m"));
                 EXPECT_FALSE(fs::exists(d + "/c.y4m"));
             }},
            {"unknown switch",
             nullptr,
             {"@movie.orv", "@b.y4m", "/q"},
             2,
             "Unknown switch: /q",
             absent("b.y4m")},
            {"repeated switch",
             nullptr,
             {"@voiced.orv", "@s.wav", "/t1", "/t1"},
             2,
             "given more than once",
             absent("s.wav")},
            {"--help", nullptr, {"--help"}, 0, "/o     overwrite an existing output without asking", nullptr},
        });
}

// orvomix refuses a sound input as its output, but it accepts the movie input as its output and
// rewrites it in place.
TEST_F(ToolSafety, Orvomix) {
    run_cases("orvomix",
              {
                  {"symlink at the temporary name",
                   victim_behind_temp("out.orv"),
                   {"@movie.orv", "@sound.wav", "@out.orv", "/o"},
                   1,
                   "is in the way",
                   victim_intact},
                  {"input at the temporary name",
                   copy_as("movie.orv", "out.orv.tmp"),
                   {"@out.orv.tmp", "@sound.wav", "@out.orv", "/o"},
                   1,
                   "would overwrite the input",
                   same_as_input("out.orv.tmp", "movie.orv")},
                  {"device output with /o",
                   link_to_null("out.orv"),
                   {"@movie.orv", "@sound.wav", "@out.orv", "/o"},
                   1,
                   "it is a device or pipe",
                   null_still_a_device},
                  {"symlink output written through",
                   [](const std::string& d) {
                       // The pre-existing "old" target shows that writing through the link
                       // replaces the target's contents.
                       write_file(d + "/real.orv", "old");
                       fs::create_symlink("real.orv", d + "/out.orv");
                   },
                   {"@movie.orv", "@sound.wav", "@out.orv", "/o"},
                   0,
                   "track 1 added",
                   [](const std::string& d) {
                       // real.orv must equal voiced.orv, which was made by the same command in
                       // SetUpTestSuite.
                       EXPECT_TRUE(fs::is_symlink(d + "/out.orv"));
                       EXPECT_EQ(read_file(d + "/real.orv"), read_file(d + "/voiced.orv"));
                   }},
                  {"sound input as the output",
                   nullptr,
                   {"@movie.orv", "@sound.wav", "@sound.wav", "/o"},
                   1,
                   "would overwrite the input",
                   [](const std::string& d) { EXPECT_EQ(read_file(d + "/sound.wav"), make_wave(8000)); }},
                  {"movie input as the output",
                   nullptr,
                   {"@movie.orv", "@sound.wav", "@movie.orv", "/o"},
                   0,
                   "track 1 added",
                   same_as_input("movie.orv", "voiced.orv")},
                  {"/t past 32 bits",
                   nullptr,
                   {"@movie.orv", "@sound.wav", "@out.orv", "/t4294967296"},
                   2,
                   "give 0 to 4294967295",
                   absent("out.orv")},
                  {"/r past 32 bits",
                   nullptr,
                   {"@movie.orv", "@sound.wav", "@out.orv", "/r4294974346"},
                   2,
                   "give 1 to 65535",
                   absent("out.orv")},
                  {"/n past 32 bits",
                   nullptr,
                   {"@movie.orv", "@sound.wav", "@out.orv", "/n4294967296"},
                   2,
                   "out of range",
                   absent("out.orv")},
                  {"/f1;0",
                   nullptr,
                   {"@movie.orv", "@sound.wav", "@out.orv", "/f1;0"},
                   2,
                   "can't be 0",
                   absent("out.orv")},
                  {"/f1000000",
                   nullptr,
                   {"@movie.orv", "@sound.wav", "@out.orv", "/f1000000"},
                   2,
                   "from 0.01 to 1000",
                   absent("out.orv")},
                  {"/b0",
                   nullptr,
                   {"@movie.orv", "@sound.wav", "@out.orv", "/b0"},
                   2,
                   "Switch /b0",
                   absent("out.orv")},
                  {"/b24",
                   nullptr,
                   {"@movie.orv", "@sound.wav", "@out.orv", "/b24"},
                   2,
                   "Switch /b24",
                   absent("out.orv")},
                  {"/c0",
                   nullptr,
                   {"@movie.orv", "@sound.wav", "@out.orv", "/c0"},
                   2,
                   "give 1 to 2",
                   absent("out.orv")},
                  {"/c8",
                   nullptr,
                   {"@movie.orv", "@sound.wav", "@out.orv", "/c8"},
                   2,
                   "give 1 to 2",
                   absent("out.orv")},
                  {"/r0",
                   nullptr,
                   {"@movie.orv", "@sound.wav", "@out.orv", "/r0"},
                   2,
                   "give 1 to 65535",
                   absent("out.orv")},
                  {"end before start",
                   nullptr,
                   {"@movie.orv", "@sound.wav", "@out.orv", "/s2000", "/e1000"},
                   2,
                   "Switch /e1000 ends the sound before /s2000 starts it",
                   absent("out.orv")},
                  {"repeated switch",
                   nullptr,
                   {"@movie.orv", "@sound.wav", "@out.orv", "/t1", "/t2"},
                   2,
                   "Switch /t is given more than once",
                   absent("out.orv")},
                  {"unknown switch",
                   nullptr,
                   {"@movie.orv", "@sound.wav", "@out.orv", "/q"},
                   2,
                   "Unknown switch: /q",
                   absent("out.orv")},
                  {"start past the sound",
                   nullptr,
                   {"@movie.orv", "@sound.wav", "@out.orv", "/s5000"},
                   1,
                   "The sound has nothing to mix",
                   absent("out.orv")},
                  {"start frame past the movie",
                   nullptr,
                   {"@movie.orv", "@sound.wav", "@out.orv", "/n9"},
                   1,
                   "starts it after the movie's end",
                   absent("out.orv")},
                  {"empty data chunk",
                   [](const std::string& d) { write_file(d + "/sound.wav", make_wave(0)); },
                   {"@movie.orv", "@sound.wav", "@out.orv"},
                   1,
                   "holds no sound data",
                   absent("out.orv")},
                  {"damaged Orvo sound",
                   [](const std::string& d) {
                       // The first 30 bytes of voiced.orv are kept and the file is given as the
                       // sound input, so orvomix must read an Orvo movie there and find it
                       // damaged.
                       std::string movie = read_file(d + "/voiced.orv");
                       write_file(d + "/voiced.orv", movie.substr(0, 30));
                   },
                   {"@movie.orv", "@voiced.orv", "@out.orv"},
                   1,
                   "The Orvo movie is damaged",
                   absent("out.orv")},
                  {"missing sound",
                   nullptr,
                   {"@movie.orv", "@none.wav", "@out.orv"},
                   1,
                   "No such file or directory",
                   absent("out.orv")},
              });
}

// kvtinfo takes switches before the file name and writes no output file, so only messages and
// statuses are checked.
TEST_F(ToolSafety, Kvtinfo) {
    run_cases("kvtinfo",
              {
                  {"--help", nullptr, {"--help"}, 0, "Usage: kvtinfo", nullptr},
                  {"unknown switch", nullptr, {"/q", "@movie.orv"}, 2, "Unknown switch: /q", nullptr},
                  {"missing file", nullptr, {"@none.orv"}, 1, "No such file or directory", nullptr},
                  {"a movie", nullptr, {"@voiced.orv"}, 0, "Sound tracks: 1", nullptr},
              });
}

// Two runs writing one output at once: the first holds its temporary file
// (it waits for its frames on a FIFO), the second is refused, and the first
// then finishes a complete file.
TEST_F(ToolSafety, TwoRunsOnOneOutput) {
    // The output already holds "old output", so the second run's refusal can be shown to leave it
    // untouched.
    fwtest::ScratchDir dir;
    const std::string out = dir.file("out.orv"), fifo = dir.file("frames.y4m");
    write_file(out, "old output");
    // The first run reads its frames from this FIFO and so can be held mid-run with its temporary
    // file open.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Assigned only on the runner thread and read only after join, so the two threads never touch
    // it at the same time.
    ToolRun first;
    std::thread runner([&] {
        // Input "-" makes orvo read standard input, which run_shell connects to the FIFO.
        first = fwtest::run_shell(fwtest::tool_command("orvo", {"-", out, "/e4", "/o"}), fifo);
    });
    const std::string clip = read_file(inputs_->file("clip.y4m"));
    // The header is the first line, so header_end is the offset just past the first newline.
    const size_t header_end = clip.find('\n') + 1;
    {
        // Opening a FIFO for writing blocks until the reader has opened it, so this line waits for
        // the first run to start reading.
        std::ofstream feed(fifo, std::ios::binary);
        // The flush pushes the header through before the wait, or the first run could not get far
        // enough to make its temporary file.
        feed << clip.substr(0, header_end) << std::flush;
        // The first run creates its temporary file once it has read the header.
        for (int i = 0; i < 2000 && !fs::exists(out + ".tmp"); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // (The first run is always fed to its end and joined, whatever happens.)
        EXPECT_TRUE(fs::exists(out + ".tmp"));
        if (fs::exists(out + ".tmp")) {
            // The second run uses an ordinary file input and /o. It must be refused because the
            // first run's temporary file exists, not because the output does.
            const ToolRun second = run_tool("orvo", {inputs_->file("clip.y4m"), out, "/o"});
            EXPECT_EQ(second.status, 1) << second.out;
            EXPECT_NE(second.out.find("another run is writing it right now"), std::string::npos)
                << second.out;
            EXPECT_EQ(read_file(out), "old output");
        }
        // The rest of the clip is sent even if the checks above failed. Closing the stream at the
        // end of this block gives the first run end of file so it can finish.
        feed << clip.substr(header_end);
    }
    runner.join();
    EXPECT_EQ(first.status, 0) << first.out;
    // The complete file must equal movie.orv, because both were made from the same four-frame
    // clip.
    EXPECT_EQ(read_file(out), read_file(inputs_->file("movie.orv")));
    // The temporary file must be gone, renamed over the output or removed.
    EXPECT_FALSE(fs::exists(out + ".tmp"));
}

// A small tmpfs mounted for one test, made full or read-only; unmounted when
// the object goes.
class SmallFilesystem {
public:
    // Mounting needs privilege. A failure only leaves mounted_ false, and the test that uses the
    // object then skips.
    explicit SmallFilesystem(const std::string& at) : at_(at) {
        fs::create_directory(at);
        mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=256k") == 0;
    }
    ~SmallFilesystem() {
        // MNT_DETACH detaches the mount even if something inside it is still open.
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    // Writes zeros until the filesystem refuses more.
    void fill() {
        // Blocks of 4096 zeros are written until a write returns 0 or -1. Single bytes are then
        // written to use any space smaller than a block.
        const int fd = ::open((at_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const std::string block(4096, '\0');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        while (::write(fd, block.data(), 1) > 0) {
        }
        ::close(fd);
    }
    bool make_read_only() {
        // A remount with MS_RDONLY keeps the contents, including the output written before it, and
        // returns false if the remount is refused.
        return ::mount(nullptr, at_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    std::string at_;
    bool mounted_ = false;
};

// Every writer, on a full filesystem and in a read-only folder: the old output
// stays byte for byte and the message gives the system's reason.
TEST_F(ToolSafety, FullAndReadOnlyFilesystemsKeepTheOldOutput) {
    const struct {
        const char* tool;
        const char* output;  // in the small filesystem
        std::vector<std::string> inputs;
    } writers[] = {
        {"orvo", "out.orv", {"@clip.y4m"}},
        {"orvomix", "out.orv", {"@movie.orv", "@sound.wav"}},
        {"orvoconv", "dec.y4m", {"@voiced.orv"}},
    };
    const struct {
        const char* name;
        bool read_only;
        const char* reason;
    } situations[] = {{"full", false, "No space left on device"},
                      {"read-only", true, "Read-only file system"}};
    // A clip too large for what the full filesystem has left.
    const std::string big_clip = make_clip(320, 240, 8);
    for (const auto& w : writers) {
        for (const auto& situation : situations) {
            SCOPED_TRACE(std::string(w.tool) + ", " + situation.name);
            fwtest::ScratchDir dir;
            const std::string d = dir.path().string();
            for (const char* name : {"sound.wav", "movie.orv", "voiced.orv"}) {
                fs::copy_file(inputs_->file(name), d + "/" + name);
            }
            // Only clip.y4m is replaced by the big clip; the other inputs are the suite's copies.
            write_file(d + "/clip.y4m", big_clip);
            // Declared after dir so it is destroyed first, which unmounts the tmpfs before the
            // scratch folder holding it is removed.
            SmallFilesystem small(d + "/small");
            // GTEST_SKIP returns from the whole test, so no further writer or situation is tried.
            if (!small.mounted()) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
            const std::string out = d + "/small/" + w.output;
            // The same bytes serve as the old output for every writer, even dec.y4m, because only
            // byte equality is checked.
            const std::string old = read_file(inputs_->file("voiced.orv"));
            // The old output is written before the filesystem is filled or made read-only, so it
            // exists when the tool runs.
            write_file(out, old);
            if (situation.read_only) {
                ASSERT_TRUE(small.make_read_only());
            } else {
                small.fill();
            }
            std::vector<std::string> args;
            // The "@" prefix is stripped by hand here, because these runs do not go through
            // run_cases.
            for (const std::string& a : w.inputs) args.push_back(d + "/" + a.substr(1));
            args.push_back(out);
            args.push_back("/o");
            const ToolRun r = run_tool(w.tool, args);
            EXPECT_EQ(r.status, 1) << r.out;
            EXPECT_NE(r.out.find(situation.reason), std::string::npos) << r.out;
            // A full or read-only filesystem must make the tool fail before anything replaces the
            // old output.
            EXPECT_EQ(read_file(out), old);
            // No temporary file may be left behind, whether it was never created or was removed
            // after the failure.
            EXPECT_FALSE(fs::exists(out + ".tmp"));
        }
    }
}

}  // namespace
