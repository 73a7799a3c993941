// kvt2exe end to end: the program it writes plays its movies on its own (from
// a fresh folder, under SDL's dummy drivers), lists the player's switches,
// and its movies are read as "program|offset"; a damaged trailer is refused
// with a message; bad jobs are refused before anything is written.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"
#include "tests/tools/orvoplay/player_movies.h"

namespace {

namespace fs = std::filesystem;
using fwtest::ToolRun;

std::vector<uint8_t> read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads back as an empty vector, since the stream yields no
    // characters.
    return {std::istreambuf_iterator<char>(in), {}};
}

void write_all(const std::string& path, const std::vector<uint8_t>& bytes) {
    // trunc drops any earlier contents, so the file holds exactly these bytes afterwards.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Runs a compiled program (no library path: it must run on its own).
ToolRun run_program(const std::string& program, const std::vector<std::string>& args = {}) {
    // Unsetting LD_LIBRARY_PATH means the build's library folders cannot be found, so the program
    // must carry what it needs. The dummy drivers let it play with no display or sound device.
    std::string line =
        "env -u LD_LIBRARY_PATH SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy " + fwtest::shell_quoted(program);
    for (const std::string& a : args) {
        line += ' ';
        line.append(fwtest::shell_quoted(a));
    }
    return fwtest::run_shell(line, "/dev/null");
}

// The offsets kvt2exe reports: "... movies at out|N out|M".
std::vector<uint64_t> offsets(const std::string& out) {
    std::vector<uint64_t> found;
    // Every '|' followed by digits yields one offset. For example, "out|1234 out|5678" gives
    // {1234, 5678}.
    const std::regex re("\\|(\\d+)");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), re); it != std::sregex_iterator(); ++it)
        found.push_back(std::stoull((*it)[1]));
    return found;
}

std::vector<std::pair<int, int>> summaries(const std::string& out) {
    std::vector<std::pair<int, int>> found;
    // The pairs come back in the order the player printed them, as (shown, skipped).
    const std::regex re("(\\d+) frames shown, (\\d+) skipped");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), re); it != std::sregex_iterator(); ++it)
        found.emplace_back(std::stoi((*it)[1]), std::stoi((*it)[2]));
    return found;
}

class Kvt2exeProgram : public ::testing::Test {
protected:
    // The movies are written once for the whole suite and shared by every test. dir_ lives on the
    // heap so the scratch folder outlasts each test and is removed in TearDownTestSuite.
    static void SetUpTestSuite() {
        dir_ = new fwtest::ScratchDir();
        fwtest::PlayerMovie m;
        m.frames = 12;
        movie_ = dir_->file("movie.orv");
        ASSERT_TRUE(fwtest::write_player_movie(movie_, m));
        fwtest::PlayerMovie second;
        // The second movie has 5 frames and no sound, so each movie's summary can be told apart by
        // its frame count.
        second.frames = 5;
        second.sound = false;
        second_ = dir_->file("second.orv");
        ASSERT_TRUE(fwtest::write_player_movie(second_, second));
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    // Compiles and returns the offsets kvt2exe reported.
    static std::vector<uint64_t> compile(const std::vector<std::string>& args) {
        const ToolRun r = fwtest::run_shell(fwtest::tool_command("kvt2exe", args), "/dev/null");
        // A failed compile is recorded but not fatal here. The caller then sees fewer offsets than
        // movies, and its size checks fail.
        EXPECT_EQ(r.status, 0) << r.out;
        return offsets(r.out);
    }

    static fwtest::ScratchDir* dir_;
    static std::string movie_, second_;
};

fwtest::ScratchDir* Kvt2exeProgram::dir_ = nullptr;
std::string Kvt2exeProgram::movie_, Kvt2exeProgram::second_;

TEST_F(Kvt2exeProgram, ACopiedProgramPlaysItsMovieWithTheStoredSwitches) {
    const std::string out = dir_->file("played.exe");
    // The string after a movie is stored as the player switches for that movie.
    const std::vector<uint64_t> at = compile({out, movie_, "/f /s"});
    ASSERT_EQ(at.size(), 1u);
    struct stat st {};
    ASSERT_EQ(::stat(out.c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IXUSR, 0u) << "the program is executable";
    // The file is the player program, then the movie, then the stored switch text, then a 24-byte
    // trailer. So the last movie's offset plus its size, the options' length and 24 must equal the
    // file size.
    EXPECT_EQ(at[0] + fs::file_size(movie_) + std::strlen("/f /s") + 24, fs::file_size(out));

    // Our libraries are inside; only system libraries are loaded.
    const ToolRun libs = fwtest::run_shell("ldd " + fwtest::shell_quoted(out));
    EXPECT_EQ(libs.out.find("libkvtutil"), std::string::npos) << libs.out;
    EXPECT_EQ(libs.out.find("liborvomake"), std::string::npos) << libs.out;
    EXPECT_EQ(libs.out.find("not found"), std::string::npos) << libs.out;

    // The copy runs from an empty folder, so it cannot rely on the movie file or anything next to
    // the build output.
    fwtest::ScratchDir fresh;
    const std::string copy = fresh.file("movie-player");
    fs::copy_file(out, copy);
    // copy_file does not carry the executable bit across, so owner_all makes the copy runnable.
    fs::permissions(copy, fs::perms::owner_all);
    const ToolRun r = run_program(copy);
    EXPECT_EQ(r.status, 0) << r.out;
    // The stored /s makes the player print one summary: all 12 frames shown, none skipped.
    EXPECT_EQ(summaries(r.out), (std::vector<std::pair<int, int>>{{12, 0}})) << r.out;

    // Switches given to the program replace the stored ones: no summary now.
    const ToolRun quiet = run_program(copy, {"/f"});
    EXPECT_EQ(quiet.status, 0) << quiet.out;
    // Given /f alone, the stored /s no longer applies, so no summary is printed.
    EXPECT_TRUE(summaries(quiet.out).empty()) << quiet.out;

    const ToolRun help = run_program(copy, {"/?"});
    EXPECT_EQ(help.status, 0);
    // The help text uses the program's own file name, movie-player.
    for (const char* s : {"Usage: movie-player [switches]", "/lN", "/fR", "/tN", "/#N"})
        EXPECT_NE(help.out.find(s), std::string::npos) << s << "\n" << help.out;

    const ToolRun name = run_program(copy, {"other.orv"});
    // A program with its movies inside refuses a movie name on its command line, with status 2.
    EXPECT_EQ(name.status, 2) << name.out;
}

TEST_F(Kvt2exeProgram, TheReadersFindTheMoviesInside) {
    const std::string out = dir_->file("two.exe");
    const std::vector<uint64_t> at = compile({out, movie_, "/f /s", second_});
    ASSERT_EQ(at.size(), 2u);
    struct Case {
        uint64_t offset;
        const char* frames;
    };
    for (const Case& c : {Case{at[0], "Frames: 12"}, Case{at[1], "Frames: 5"}}) {
        // Each movie inside the program is named "program|offset", using the offsets kvt2exe
        // reported.
        const std::string name = out + "|" + std::to_string(c.offset);
        const ToolRun r = fwtest::run_shell(fwtest::tool_command("kvtinfo", {name}));
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find("Type: Orvo"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.frames), std::string::npos) << r.out;
    }
    // Without an offset the trailer names the last movie.
    const ToolRun plain = fwtest::run_shell(fwtest::tool_command("kvtinfo", {out}));
    EXPECT_NE(plain.out.find("Frames: 5"), std::string::npos) << plain.out;

    const ToolRun r = run_program(out);
    EXPECT_EQ(r.status, 0) << r.out;
    // One summary per movie, 12 and 5 frames, then a third that totals them: 17 frames.
    EXPECT_EQ(summaries(r.out), (std::vector<std::pair<int, int>>{{12, 0}, {5, 0}, {17, 0}})) << r.out;

    // A compiled program is an input too: its movies are taken over, in order.
    const std::string again = dir_->file("again.exe");
    // Taking a compiled program as input carries over both of its movies, so two offsets are
    // reported again.
    EXPECT_EQ(compile({again, out, "/f /s"}).size(), 2u);
    EXPECT_EQ(summaries(run_program(again).out),
              (std::vector<std::pair<int, int>>{{12, 0}, {5, 0}, {17, 0}}));
    // "program|offset" takes one movie, up to its own trailer.
    const std::string one = dir_->file("one.exe");
    // An offset picks out just the first movie, so the new program holds one.
    EXPECT_EQ(compile({one, out + "|" + std::to_string(at[0]), "/f /s"}).size(), 1u);
    EXPECT_EQ(summaries(run_program(one).out), (std::vector<std::pair<int, int>>{{12, 0}}));
}

TEST_F(Kvt2exeProgram, TheFrontEndsCommandLineNamesThePlayerFirst) {
    const std::string out = dir_->file("front.exe");
    const std::string player = fwtest::bin_dir() + "/orvoplay.exe";
    // In this form the player program comes first, then the output, the switch text, /o, /#1 and
    // the movie. Playing the output must still show all 12 frames.
    const ToolRun r = fwtest::run_shell(
        fwtest::tool_command("kvt2exe", {player, out, "/f /s", "/o", "/#1", movie_}), "/dev/null");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(summaries(run_program(out).out), (std::vector<std::pair<int, int>>{{12, 0}}));
}

TEST_F(Kvt2exeProgram, DamagedTrailersAreRefusedWithAMessage) {
    const std::string good = dir_->file("good.exe");
    ASSERT_EQ(compile({good, movie_, "/f", second_}).size(), 2u);
    const std::vector<uint8_t> bytes = read_all(good);
    // The trailer is read little-endian. Bytes 0-7 hold the last movie's offset, 8-11 the options'
    // length, 12-15 the count of earlier movies, and byte 23 belongs to its mark.
    const size_t t = bytes.size() - 24;  // the last trailer
    // put writes the low n bytes of v little-endian, starting at position at.
    auto put = [](std::vector<uint8_t>& b, size_t at, uint64_t v, int n) {
        for (int i = 0; i < n; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* message;
        bool last_movie_intact = false;  // the readers still find the last movie
    };
    std::vector<Case> cases;
    // Cutting 5 bytes off the end moves the trailer, so its mark is no longer where it is looked
    // for.
    cases.push_back({"truncated", {bytes.begin(), bytes.end() - 5}, "missing or damaged"});
    cases.push_back({"bad magic", bytes, "missing or damaged"});
    cases.back().bytes[t + 23] = '2';
    cases.push_back({"offset past the end", bytes, "offset past the end"});
    // An offset equal to the file size points past the last byte.
    put(cases.back().bytes, t, bytes.size(), 8);
    cases.push_back({"offset in the trailer", bytes, "offset past the end"});
    // Ten bytes before the end lies inside the 24-byte trailer, which is refused with the same
    // message as past the end.
    put(cases.back().bytes, t, bytes.size() - 10, 8);
    cases.push_back({"options longer than the file", bytes, "player options are longer"});
    // The length 0xFFFFFF00 is far beyond the file's size.
    put(cases.back().bytes, t + 8, 0xFFFFFF00u, 4);
    cases.push_back({"options longer than a line", bytes, "player options are longer"});
    // 1024 is just above the 1023-character limit that kvt2exe itself enforces.
    put(cases.back().bytes, t + 8, 1024, 4);
    // The movie runs from its offset to the options: they may not take all of it.
    uint64_t offset = 0;
    // This reads the trailer's 8-byte offset back in the same little-endian order that put uses.
    for (int i = 7; i >= 0; --i) offset = (offset << 8) | bytes[t + static_cast<size_t>(i)];
    cases.push_back({"options swallow the movie", bytes, "player options are longer"});
    // t - offset makes the options start at the movie's offset, leaving zero bytes for the movie.
    put(cases.back().bytes, t + 8, t - offset, 4);
    cases.push_back({"too many earlier movies", bytes, "more earlier movies"});
    put(cases.back().bytes, t + 12, 100000, 4);
    cases.push_back({"earlier movie missing", bytes, "earlier movie is missing or damaged", true});
    // Claiming 2 earlier movies when the file holds only 1 breaks the chain, but the last movie
    // itself is still whole.
    put(cases.back().bytes, t + 12, 2, 4);

    fwtest::ScratchDir fresh;
    for (const Case& c : cases) {
        const std::string path = fresh.file("damaged");
        write_all(path, c.bytes);
        fs::permissions(path, fs::perms::owner_all);
        const ToolRun r = run_program(path);
        // Every damaged file fails with status 1 and a message that starts the same way and names
        // the cause.
        EXPECT_EQ(r.status, 1) << c.name << "\n" << r.out;
        EXPECT_NE(r.out.find("No movie can be played from"), std::string::npos) << c.name << "\n" << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.name << "\n" << r.out;
        // The readers do not believe such a trailer either.
        const ToolRun info = fwtest::run_shell(fwtest::tool_command("kvtinfo", {path}));
        // kvtinfo succeeds only where the last movie is still intact, and refuses all other
        // damaged files.
        EXPECT_EQ(info.status == 0, c.last_movie_intact) << c.name << "\n" << info.out;
        fs::remove(path);
    }
}

TEST_F(Kvt2exeProgram, BadJobsAreRefusedAndWriteNothing) {
    const std::string out = dir_->file("refused.exe");
    // The output is removed first, so the existence checks below see only what this test's runs
    // leave.
    fs::remove(out);
    const std::string not_movie = dir_->file("text.txt");
    write_all(not_movie, {'h', 'e', 'l', 'l', 'o'});
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    // Status 2 marks a badly formed command line, and status 1 marks an input that cannot be used.
    const std::vector<Case> cases = {
        {"no movie", {out}, 2, "No input video filename and/or output EXE filename chosen."},
        {"not a movie", {out, not_movie}, 1, "is not an Orvo or Zembra movie"},
        {"missing movie", {out, dir_->file("none.orv")}, 1, "Cannot open"},
        {"offset past the end", {out, movie_ + "|99999999"}, 1, "lies past the end"},
        {"unknown player switch", {out, movie_, "/v7"}, 2, "are not the player's"},
        {"player switch out of range", {out, movie_, "/i999"}, 2, "are not the player's"},
        {"switches too long", {out, movie_, "/s" + std::string(1100, ' ') + "/n"}, 2, "longer than 1023"},
        {"old systems", {"/opt/fw/zembply.exe", out, "", movie_}, 2, "Windows 3.1 or MS-DOS"},
        {"switch before the movie", {out, "/s", movie_}, 2, "Unexpected switch /s"},
    };
    for (const Case& c : cases) {
        const ToolRun r = fwtest::run_shell(fwtest::tool_command("kvt2exe", c.args), "/dev/null");
        EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.name << "\n" << r.out;
        // A refused job leaves neither the output nor its ".tmp" working file behind.
        EXPECT_FALSE(fs::exists(out)) << c.name;
        EXPECT_FALSE(fs::exists(out + ".tmp")) << c.name;
    }
    // An existing output is kept unless /o says otherwise.
    write_all(out, {'o', 'l', 'd'});
    // An existing output is not replaced without /o: the run fails with status 1 and the three old
    // bytes stay.
    const ToolRun kept = fwtest::run_shell(fwtest::tool_command("kvt2exe", {out, movie_}), "/dev/null");
    EXPECT_EQ(kept.status, 1) << kept.out;
    EXPECT_EQ(read_all(out), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(fwtest::run_shell(fwtest::tool_command("kvt2exe", {out, movie_, "/o"}), "/dev/null").status, 0);
    // With /o the three-byte file is replaced by a full program, well over 1000 bytes.
    EXPECT_GT(fs::file_size(out), 1000u);
}

}  // namespace
