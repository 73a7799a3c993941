// The orvo program end to end on tiny clips: what it writes (read back with
// the Orvo reader), how it fails, and how a front end cancels it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kvt_reader.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"

namespace {

// A clip of `frames` frames; frame k is flat gray 40 + 10 k (or, from
// `cut` on, a bright checkerboard), so scene cuts are easy to place.
std::string make_clip(uint32_t w, uint32_t h, uint32_t frames, const char* chroma = "420jpeg",
                      uint32_t cut = 1000, const char* rate = "25:1") {
    // The stream header carries size, rate and chroma tag and is always progressive (Ip) with
    // square pixels; at 20x14 it is "YUV4MPEG2 W20 H14 F25:1 Ip A1:1 C420jpeg".
    std::string s = "YUV4MPEG2 W" + std::to_string(w) + " H" + std::to_string(h) + " F" + rate +
                    " Ip A1:1 C" + chroma + "\n";
    // Mono clips get no chroma planes at all, so a frame is just "FRAME\n" plus w*h luma bytes.
    const bool mono = std::string(chroma) == "mono";
    // Chroma planes are full size for 444 and otherwise halved with rounding up, so a 9x5 picture
    // has 5x3 chroma samples.
    const size_t cw = std::string(chroma) == "444" ? w : (w + 1) / 2,
                 ch = std::string(chroma) == "444" ? h : (h + 1) / 2;
    // Each frame is "FRAME\n", then luma, then both chroma planes; an 8x8 4:2:0 frame is 6 + 64 +
    // 2*16 = 102 bytes.
    for (uint32_t k = 0; k < frames; ++k) {
        s += "FRAME\n";
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                s += static_cast<char>(k >= cut ? (((x / 4 + y / 4) % 2) ? 220 : 20) : 40 + 10 * (k % 16));
        // Both chroma planes are filled with the neutral value 128, so every frame is colourless.
        if (!mono) s += std::string(2 * cw * ch, static_cast<char>(128));
    }
    return s;
}

void write_file(const std::string& path, const std::string& bytes) {
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete once this returns.
    std::ofstream(path, std::ios::binary) << bytes;
}

using fwtest::run_shell;
using fwtest::ToolRun;

// Paths are quoted because the cases use names with spaces, such as "out file.orv".
std::string quoted(const std::string& s) { return fwtest::shell_quoted(s); }

// The program path, quoted for the shell commands that pipe a clip into it with "-" as input.
std::string orvo() { return quoted(fwtest::bin_dir() + "/orvo"); }

ToolRun run_orvo(const std::vector<std::string>& args) {
    // Runs the program through its tool command with /dev/null handed to run_shell, and returns
    // its exit status and captured output.
    return run_shell(fwtest::tool_command("orvo", args), "/dev/null");
}

// What the Orvo reader reports about a written file, gathered in one pass; ok stays false when the
// file does not open.
struct Movie {
    bool ok = false;
    // capacity is the index size from the reader facts, which can exceed frames when the program
    // was told an end frame it never reached.
    uint32_t frames = 0, width = 0, height = 0, rate_num = 0, rate_den = 0, video_flags = 0, capacity = 0;
    std::vector<uint32_t> keys;  // 0-based key frames
    // True only if every frame decoded with a zero result.
    bool all_decoded = false;
};

Movie read_movie(const std::string& path) {
    Movie m;
    // A null reader leaves m.ok false, and every check after ASSERT_TRUE(m.ok) is then skipped.
    OrvoReader* r = OrvoReaderOpen(path.c_str(), 0x8104000);
    if (!r) return m;
    OrvoReaderFacts f{};
    OrvoReaderGetFacts(r, &f);
    m.ok = true;
    m.frames = r->frames;
    m.width = f.picture_width;
    m.height = f.picture_height;
    m.rate_num = r->rate_num;
    m.rate_den = r->rate_div;
    m.video_flags = r->video_flags;
    m.capacity = f.index_capacity;
    m.all_decoded = true;
    // The reader numbers frames from 1; key frames are stored 0-based, so a key on reader frame 4
    // is recorded as 3.
    for (uint32_t k = 1; k <= r->frames; ++k) {
        if (OrvoReaderIsKeyFrame(r, k)) m.keys.push_back(k - 1);
        // The key-frame test and the decode both use the current position, so the step to the next
        // frame must come after them.
        m.all_decoded &= OrvoReaderDecodeFrame(r) == 0;
        OrvoReaderStep(r);
    }
    // Closed before returning so the next case can overwrite the same output file.
    OrvoReaderClose(r);
    return m;
}

class OrvoProgramTest : public ::testing::Test {
protected:
    // Writes the bytes into the scratch directory under name; the default name means a later call
    // replaces the earlier clip.
    std::string clip(const std::string& bytes, const char* name = "in.y4m") {
        const std::string path = dir_.file(name);
        write_file(path, bytes);
        return path;
    }
    fwtest::ScratchDir dir_;
};

// Each case compresses one clip with its switches and checks the whole file through read_movie.
TEST_F(OrvoProgramTest, WritesWhatTheSwitchesAsk) {
    const std::string plain = clip(make_clip(20, 14, 6));
    const std::string cut = clip(make_clip(16, 16, 6, "420jpeg", 3), "cut.y4m");
    const std::string mono = clip(make_clip(9, 5, 3, "mono"), "mono.y4m");
    const std::string full444 = clip(make_clip(8, 8, 2, "444", 1000, "30000:1001"), "444.y4m");
    // Expected values follow from the clips: /s2 /e4 keeps frames 2 to 4, so 3; /s5 /e99 stops at
    // frame 6, so 2; /k2 on 6 frames gives keys 0, 2, 4; the cut clip changes at frame 3
    // (0-based), so /j50 adds key 3; /i4 and the /i2 case halve the 14 rows to 7.
    const struct {
        const char* name;
        std::string input;
        std::vector<std::string> switches;
        uint32_t frames, width, height, rate_num, rate_den, flags;
        std::vector<uint32_t> keys;
    } cases[] = {
        {"defaults", plain, {}, 6, 20, 14, 25, 1, 0, {0}},
        {"key every 2", plain, {"/k2"}, 6, 20, 14, 25, 1, 0, {0, 2, 4}},
        {"key on change", cut, {"/j50"}, 6, 16, 16, 25, 1, 0, {0, 3}},
        {"small steps are no change", plain, {"/j1"}, 6, 20, 14, 25, 1, 0, {0}},
        {"range", plain, {"/s2", "/e4"}, 3, 20, 14, 25, 1, 0, {0}},
        {"end past the input", plain, {"/s5", "/e99"}, 2, 20, 14, 25, 1, 0, {0}},
        {"forced rate", plain, {"/f30000;1001"}, 6, 20, 14, 30000, 1001, 0, {0}},
        {"period in milliseconds", plain, {"/f-40"}, 6, 20, 14, 25, 1, 0, {0}},
        {"grayscale", plain, {"/i100"}, 6, 20, 14, 25, 1, 0x20000, {0}},
        {"mono is grayscale", mono, {}, 3, 9, 5, 25, 1, 0x20000, {0}},
        {"width and height doubled", plain, {"/i4"}, 6, 10, 7, 25, 1, 0x40000000, {0}},
        {"height interlaced, dropping", plain, {"/i2", "/z200"}, 6, 20, 7, 25, 1, 0x20000000, {0}},
        {"4:4:4 at NTSC rate", full444, {"/p2", "/m2.5"}, 2, 8, 8, 30000, 1001, 0, {0}},
        {"scaled twice as wide", plain, {"/(-2"}, 6, 40, 14, 25, 1, 0, {0}},
        {"scaled, then cropped",
         plain,
         {"/(30", "/)21", "/x4", "/y2", "/w24", "/h16"},
         6,
         24,
         16,
         25,
         1,
         0,
         {0}},
        {"half as high keeping the aspect", plain, {"/)-0.5", "/(-1", "/z200"}, 6, 10, 7, 25, 1, 0, {0}},
        {"picture filters",
         plain,
         {"/~1", "/:50", "/{10", "/[120", "/]2.2", "/}8", "/;9", "/z100"},
         6,
         20,
         14,
         25,
         1,
         0,
         {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same output, with a space in its name, is reused by every case, which is why /o is
        // always passed.
        const std::string out = dir_.file("out file.orv");
        std::vector<std::string> args = {c.input, out, "/o"};
        // The switches go after input, output and /o.
        args.insert(args.end(), c.switches.begin(), c.switches.end());
        const ToolRun r = run_orvo(args);
        ASSERT_EQ(r.status, 0) << r.out;
        // The summary line must name the frame count of the case.
        EXPECT_NE(r.out.find("Compressed " + std::to_string(c.frames) + " frames"), std::string::npos)
            << r.out;
        // No "<out>.tmp" may be left behind after a successful run.
        EXPECT_FALSE(std::filesystem::exists(out + ".tmp"));
        const Movie m = read_movie(out);
        ASSERT_TRUE(m.ok);
        EXPECT_EQ(m.frames, c.frames);
        // When the input is a file, the index is sized to exactly the frames written.
        EXPECT_EQ(m.capacity, c.frames);
        EXPECT_EQ(m.width, c.width);
        EXPECT_EQ(m.height, c.height);
        EXPECT_EQ(m.rate_num, c.rate_num);
        EXPECT_EQ(m.rate_den, c.rate_den);
        EXPECT_EQ(m.video_flags, c.flags);
        EXPECT_EQ(m.keys, c.keys);
        EXPECT_TRUE(m.all_decoded);
    }
}

// The clip reaches the program through a pipe with "-" as input, so it cannot be counted before
// compressing.
TEST_F(OrvoProgramTest, StandardInputIsCountedOrCutAtTheEndFrame) {
    const std::string in = clip(make_clip(12, 10, 5));
    const struct {
        const char* name;
        const char* switches;
        uint32_t frames, capacity;
    } cases[] = {
        {"whole pipe", "", 5, 5},
        {"end frame given", "/e3", 3, 3},
        {"end frame past the pipe", "/e8", 5, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = dir_.file("pipe.orv");
        const ToolRun r =
            run_shell("cat " + quoted(in) + " | " + orvo() + " - " + quoted(out) + " /o " + c.switches);
        ASSERT_EQ(r.status, 0) << r.out;
        const Movie m = read_movie(out);
        ASSERT_TRUE(m.ok);
        EXPECT_EQ(m.frames, c.frames);
        // Capacity follows /e when one is given: "/e8" on a 5-frame pipe leaves a 5-frame movie
        // with an 8-entry index.
        EXPECT_EQ(m.capacity, c.capacity);
        EXPECT_TRUE(m.all_decoded);
    }
    // A stream is read as it comes: what needs a frame source is refused aloud.
    const std::string out = dir_.file("pipe.orv");
    // /a30 and /w8 are refused only with a printed notice; the run still succeeds.
    const ToolRun r = run_shell("cat " + quoted(in) + " | " + orvo() + " - " + quoted(out) + " /o /a30 /w8");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("are not available for a stream read as it arrives; they are ignored"),
              std::string::npos)
        << r.out;
}

// A clip that ends early keeps its whole frames; a damaged frame marker inside
// it fails the run, whether the frames are counted first or read from a pipe.
TEST_F(OrvoProgramTest, DamagedInputsKeepTheWholeFramesOnlyWhenCut) {
    const std::string good = make_clip(8, 8, 4);
    // One 8x8 4:2:0 frame: "FRAME\n" (6 bytes) plus 64 luma and 32 chroma bytes.
    const size_t frame = 6 + 96;
    // Drops the last two frames and puts "JUNK\n" and 204 filler bytes in their place, so frame 3
    // has the wrong marker while the file keeps about its old length.
    const std::string junk = good.substr(0, good.size() - 2 * frame) + "JUNK\n" + std::string(2 * frame, 'x');
    const struct {
        const char* name;
        std::string bytes;
        const char* switches;
        int status;
        // A zero here also means the run must leave no output file.
        uint32_t frames;  // 0: no output
        const char* message;
    } cases[] = {
        {"cut inside frame 4", good.substr(0, good.size() - 10), "", 0, 3, "ends inside frame 4"},
        {"junk after frame 2", junk, "", 1, 0, "Frame 3 of the input does not start with FRAME"},
        {"junk after frame 2, read from a pipe", junk, "/e4", 1, 0,
         "Frame 3 of the input does not start with FRAME"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = dir_.file("cut.orv");
        // Removed first so that the existence check of a failing case cannot see the file from an
        // earlier case.
        std::filesystem::remove(out);
        const std::string in = clip(c.bytes);
        // An empty switch string runs on the file itself; otherwise the clip is piped in, which
        // needs an end frame such as /e4.
        const ToolRun r =
            std::string(c.switches).empty()
                ? run_orvo({in, out, "/o"})
                : run_shell("cat " + quoted(in) + " | " + orvo() + " - " + quoted(out) + " /o " + c.switches);
        // Cutting 10 bytes off the end leaves frame 4 incomplete: the run succeeds with 3 frames,
        // whereas the bad marker fails with status 1.
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        if (c.frames == 0) {
            EXPECT_FALSE(std::filesystem::exists(out));
            continue;
        }
        const Movie m = read_movie(out);
        ASSERT_TRUE(m.ok);
        EXPECT_EQ(m.frames, c.frames);
    }
}

// Status 2 marks argument errors and 1 marks failures found while running; either way no output or
// temporary file may exist.
TEST_F(OrvoProgramTest, RefusalsAndFailures) {
    const std::string in = clip(make_clip(8, 8, 2));
    // Header with It and one 96-byte frame, enough for an 8x8 4:2:0 picture.
    const std::string interlaced = clip("YUV4MPEG2 W8 H8 F25:1 It\nFRAME\n" + std::string(96, 'x'), "it.y4m");
    // A valid header with no frame after it.
    const std::string empty = clip("YUV4MPEG2 W8 H8 F25:1\n", "empty.y4m");
    // Header without an F rate field, which must then come from /f.
    const std::string no_rate = clip("YUV4MPEG2 W8 H8\nFRAME\n" + std::string(96, 'x'), "norate.y4m");
    const std::string out = dir_.file("x.orv");
    const struct {
        const char* name;
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {"no arguments", {}, 2, "Usage: orvo"},
        {"unknown switch", {in, out, "/q1"}, 2, "Unknown switch"},
        {"alpha", {in, out, "/z1000"}, 2, "has no alpha plane"},
        {"bad value", {in, out, "/d0"}, 2, "Switch /d0"},
        {"same file", {in, in}, 1, "Output filename must be different than the input filename."},
        {"missing input", {dir_.file("none.y4m"), out}, 1, "Error opening: "},
        {"interlaced", {interlaced, out}, 1, "Interlaced input (It) is not supported"},
        {"no frames", {empty, out}, 1, "The input holds no frames."},
        {"no rate", {no_rate, out}, 1, "give one with /f"},
        {"start past the end", {in, out, "/s3"}, 1, "past the end of the input (2 frames)"},
        {"output to stdout", {in, "-"}, 2, "can't be written to standard output"},
        {"output is a directory", {in, dir_.path().string()}, 1, "is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun r = run_orvo(c.args);
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        // The cases share one output name, so this also shows no earlier case left a file.
        EXPECT_FALSE(std::filesystem::exists(out));
        EXPECT_FALSE(std::filesystem::exists(out + ".tmp"));
    }
    // --help exits 0 and lists the exit codes, including 130 for a cancelled run.
    const ToolRun help = run_orvo({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Exit codes: 0 done, 1 failure, 2 bad arguments, 130 cancelled."),
              std::string::npos);
}

TEST_F(OrvoProgramTest, AnExistingOutputNeedsLeaveOrO) {
    const std::string in = clip(make_clip(8, 8, 2));
    const std::string out = dir_.file("kept.orv");
    // A marker content that any overwrite would destroy.
    write_file(out, "precious");
    // Without a terminal the question takes its default answer, No.
    const ToolRun refused = run_orvo({in, out});
    // Declining the question fails the run with status 1.
    EXPECT_EQ(refused.status, 1) << refused.out;
    EXPECT_NE(refused.out.find("exists, overwrite? No."), std::string::npos) << refused.out;
    std::ifstream f(out);
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "precious");
    // /o overwrites without asking, and the result is a 2-frame movie.
    const ToolRun allowed = run_orvo({in, out, "/o"});
    EXPECT_EQ(allowed.status, 0) << allowed.out;
    EXPECT_EQ(read_movie(out).frames, 2u);
}

TEST_F(OrvoProgramTest, DialogSwitchesWithoutAUseHereAreReported) {
    const std::string in = clip(make_clip(8, 8, 2));
    const std::string out = dir_.file("w.orv");
    // /l-1 is given alongside /l4 and must produce no report of its own.
    const ToolRun r = run_orvo({in, out, "/r11025", "/l4", "/l-1"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(
        r.out.find(
            "Switch /r11025 (sound rate conversion) is not available for this input yet; it is ignored."),
        std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Switch /l4 (sound compression)"), std::string::npos) << r.out;
    // "/l-1" must not appear anywhere in the output.
    EXPECT_EQ(r.out.find("/l-1"), std::string::npos) << r.out;
}

// Hint rows give start, end, rate, peak and key; key 1 on frames 4 and 7 adds keys 3 and 6
// (0-based) to the first frame's 0.
TEST_F(OrvoProgramTest, HintFileSetsKeyFramesAndATemporaryOneIsDeleted) {
    const std::string in = clip(make_clip(16, 16, 8));
    const std::string hints = dir_.file("hints 1.txt");
    // The first line starts with '#' and is skipped; empty fields are allowed, as in "7,,,,1".
    write_file(hints, "# start, end, rate, peak, key\n4, 6, 90000, , 1\n7,,,,1\n");
    const std::string out = dir_.file("hinted.orv");
    // The hint path is quoted inside the switch because its name has a space; the leading '*' asks
    // for the file to be deleted after use.
    const ToolRun r = run_orvo({in, out, "/o", "/@\"*" + hints + "\""});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(read_movie(out).keys, (std::vector<uint32_t>{0, 3, 6}));
    EXPECT_FALSE(std::filesystem::exists(hints));  // '*': the program deletes it
    // Same switch without '*': the file is already gone, so the run fails with status 1.
    const ToolRun missing = run_orvo({in, out, "/o", "/@\"" + hints + "\""});
    EXPECT_EQ(missing.status, 1) << missing.out;
    EXPECT_NE(missing.out.find("Can't read the hint file"), std::string::npos) << missing.out;
}

// ---- Front end ---------------------------------------------------------------

// The program started as the front end starts it (/#), with its standard
// input and output as the record channel.
class FrontEndRun {
public:
    // Two pipes: one carries commands into the child's standard input, the other brings its
    // records back from standard output.
    explicit FrontEndRun(const std::vector<std::string>& args) {
        int to_child[2], from_child[2];
        // If either pipe fails, the object stays empty: pid_ is -1, out_ null, and wait_for
        // returns false.
        if (::pipe(to_child) != 0 || ::pipe(from_child) != 0) return;
        pid_ = ::fork();
        // Child: rewire standard input, output and error, close the parent's ends, then replace
        // itself with the program.
        if (pid_ == 0) {
            ::dup2(to_child[0], 0);
            ::dup2(from_child[1], 1);
            // Standard error goes to /dev/null so only records reach the parent.
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 2);
            ::close(to_child[1]);
            ::close(from_child[0]);
            const std::string program = fwtest::bin_dir() + "/orvo";
            // execv takes non-const char pointers; the strings outlive the call because exec
            // either replaces the process or fails to _exit.
            std::vector<char*> argv = {const_cast<char*>(program.c_str())};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(to_child[0]);
        ::close(from_child[1]);
        // The parent keeps the write end for commands and reads records through a FILE stream, one
        // line at a time.
        in_ = to_child[1];
        out_ = ::fdopen(from_child[0], "r");
    }
    // Closing the command pipe gives the program end of input before it is reaped, so the wait
    // cannot hang on a program reading commands.
    ~FrontEndRun() {
        if (in_ >= 0) ::close(in_);
        if (out_) std::fclose(out_);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }
    // Reads records until one starts with `prefix`; false at the end.
    bool wait_for(const std::string& prefix) {
        // A record longer than the buffer arrives in pieces, and each piece is checked for the
        // prefix on its own.
        char line[4096];
        while (out_ && std::fgets(line, sizeof line, out_)) {
            // Every line read is kept, so records() holds all output up to the last read.
            records_ += line;
            if (std::string(line).starts_with(prefix)) return true;
        }
        return false;
    }
    // The write result is deliberately discarded.
    void send(const std::string& text) { (void)!::write(in_, text.data(), text.size()); }
    // Closes the command pipe, reads all remaining records, then reaps the child and returns its
    // exit code.
    int finish() {
        ::close(in_);
        in_ = -1;
        // The prefix only stops the loop early if a line starts with it; otherwise reading runs to
        // end of output.
        wait_for("\x01");  // drain to the end
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        // A child that ended by a signal yields -1.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    const std::string& records() const { return records_; }

private:
    pid_t pid_ = -1;
    int in_ = -1;
    FILE* out_ = nullptr;
    std::string records_;
};

// The input is a named pipe that the test fills frame by frame, so the
// cancel arrives at a known point: with a look-ahead of 4, no frame is
// compressed before the fourth one is handed over, so the front end's cancel
// (answered Yes) is waiting when frame 1's progress report comes; frame 1 is
// finished and kept, the rest is dropped.
TEST_F(OrvoProgramTest, FrontEndCancelKeepsTheFramesDone) {
    ::signal(SIGPIPE, SIG_IGN);
    const std::string fifo = dir_.file("in.y4m");
    // A named pipe lets the test control exactly when each frame becomes readable.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string out = dir_.file("cancelled.orv");
    const std::string clip_bytes = make_clip(8, 8, 10);
    const std::string header = clip_bytes.substr(0, clip_bytes.find('\n') + 1);
    const size_t frame = 6 + 96;
    // /e10 tells the program to expect 10 frames and /p4 sets the look-ahead the comment above
    // relies on.
    FrontEndRun run({fifo, out, "/e10", "/p4", "/#7"});
    // Blocks until the program opens the named pipe for reading.
    const int writer = ::open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    // Frame k (0-based) of the clip sits right after the header at k * 102 bytes.
    auto put = [&](size_t k) {
        const std::string f = clip_bytes.substr(header.size() + k * frame, frame);
        ASSERT_EQ(::write(writer, f.data(), f.size()), static_cast<ssize_t>(f.size()));
    };
    ASSERT_EQ(::write(writer, header.data(), header.size()), static_cast<ssize_t>(header.size()));
    // Frames 1 to 3 only; with a look-ahead of 4 nothing is compressed yet.
    for (size_t k = 0; k < 3; ++k) put(k);
    // The cancel and its Yes answer are queued before frame 4 exists, so they are waiting when the
    // first progress report comes.
    run.send("cancel\nanswer\tyes\n");
    // Frame 4 lets frame 1 be compressed; closing the writer then gives end of input.
    put(3);
    ::close(writer);
    // 130 is the cancelled exit code listed in the help text.
    EXPECT_EQ(run.finish(), 130) << run.records();
    EXPECT_NE(run.records().find("ask\tyesno\tno\tOrvo Compressor\tDo you want to cancel?"),
              std::string::npos)
        << run.records();
    EXPECT_NE(run.records().find("summary\tOrvo Compressor - "), std::string::npos) << run.records();
    EXPECT_NE(run.records().find("Cancelled: kept 1 of 10 frames"), std::string::npos) << run.records();
    const Movie m = read_movie(out);
    ASSERT_TRUE(m.ok);
    EXPECT_EQ(m.frames, 1u);
    // The index keeps the 10 entries sized from /e10 though only frame 1 was written.
    EXPECT_EQ(m.capacity, 10u);
    EXPECT_TRUE(m.all_decoded);
    EXPECT_FALSE(std::filesystem::exists(out + ".tmp"));
}

// Without a terminal or a front end, Ctrl-C (SIGINT) cancels without a
// question. The program is waiting for its fourth frame from a named pipe
// (or still handing over the first three) when the signal comes; with a
// look-ahead of 4 nothing has been compressed, so no file is left.
TEST_F(OrvoProgramTest, InterruptWithoutATerminalCancels) {
    const std::string fifo = dir_.file("in.y4m");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string out = dir_.file("interrupted.orv");
    const std::string clip_bytes = make_clip(8, 8, 3);
    // One pipe collects both standard output and error of the child.
    int output[2];
    ASSERT_EQ(::pipe(output), 0);
    const std::string program = fwtest::bin_dir() + "/orvo";
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Standard input from /dev/null means no terminal, so no question is asked.
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, 0);
        ::dup2(output[1], 1);
        ::dup2(output[1], 2);
        ::close(output[0]);
        ::execl(program.c_str(), program.c_str(), fifo.c_str(), out.c_str(), "/e10", "/p4", nullptr);
        ::_exit(127);
    }
    ::close(output[1]);
    // The program opens the pipe after setting up its signal handling, and
    // this open returns once it has.
    const int writer = ::open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    // The whole 3-frame clip is written, but the writer stays open, so the program waits for frame
    // 4 rather than seeing end of input.
    ASSERT_EQ(::write(writer, clip_bytes.data(), clip_bytes.size()), static_cast<ssize_t>(clip_bytes.size()));
    ASSERT_EQ(::kill(pid, SIGINT), 0);
    // The parent closed its write end of the output pipe after the fork, so this read loop ends
    // once the child exits.
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(output[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    ::close(output[0]);
    ::close(writer);
    int status = 0;
    // The child must have exited normally with 130, not been killed by the signal.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << text;
    EXPECT_EQ(WEXITSTATUS(status), 130) << text;
    EXPECT_NE(text.find("Cancelled before the first frame was compressed"), std::string::npos) << text;
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_FALSE(std::filesystem::exists(out + ".tmp"));
}

}  // namespace
