// Status services in their three presentations, the prompts that use them and
// the log.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "kvt_status.h"
#include "kvt_strings.h"
#include "kvtutil/util/status_state.h"
#include "tests/support/test_env.h"
#include "tests/util/ui_test_io.h"

namespace {

using fw::ui::Mode;
using uitest::lines;

// Counts runs of the cancel callback; use() resets it for each test.
int g_cancel_calls = 0;
void count_cancel() { ++g_cancel_calls; }

// Each test talks through its own pipes; whatever it leaves open is closed.
class StatusTest : public ::testing::Test {
protected:
    // Points the UI channel at the given descriptors in the given mode, then re-initialises the
    // status, so state from an earlier test does not leak in.
    void use(Mode mode, int in, int out, int err) {
        fw::ui::channel().configure(mode, {in, out, err});
        StatusInit(nullptr, 0, 0);
        g_cancel_calls = 0;
    }
    // Closes without waiting, resets the status and releases the channel, so the pipes can be
    // closed.
    void TearDown() override {
        StatusClose(0);
        StatusInit(nullptr, 0, 0);
        fw::ui::channel().release();
    }
    // `in` feeds answers; `out` and `err` collect front-end records and plain lines.
    uitest::Pipe in, out, err;
};

// ---- plain presentation (no terminal) ----

TEST_F(StatusTest, PlainBeforeOpenNothingHappens) {
    use(Mode::plain, in.read_end(), out.write_end(), err.write_end());
    // Before StatusOpen, every call returns 0 and prints nothing.
    EXPECT_EQ(StatusSet("text"), 0);
    EXPECT_EQ(StatusProgress("text", 1, 2), 0);
    EXPECT_EQ(StatusCheck(), 0);
    EXPECT_EQ(StatusClose(1), 0);
    EXPECT_EQ(err.drain(), "");
}

TEST_F(StatusTest, PlainLinesAndDefaultAnswers) {
    use(Mode::plain, in.read_end(), out.write_end(), err.write_end());
    in.write("y\n");  // nobody is asked: this must not be read as an answer
    ASSERT_EQ(StatusOpen("Orvo", "in.y4m", count_cancel), 1);
    EXPECT_EQ(StatusSet("Frame 1"), 0);
    // A non-zero second argument makes No the default. Without a terminal the default is taken,
    // printed after the question and returned, with No as 0 and Yes as 1.
    EXPECT_EQ(StatusAsk("Keep going?", 1), 0);
    EXPECT_EQ(StatusAsk("Really?", 0), 1);
    EXPECT_EQ(StatusDoCancel(), 0);
    EXPECT_EQ(StatusMessage("Bad input", 1), 0);
    EXPECT_EQ(StatusClose(1), 1);  // nothing waits without a terminal
    EXPECT_EQ(g_cancel_calls, 0);
    const std::vector<std::string> expected = {
        "Orvo - in.y4m",  "Frame 1", "Keep going? No.", "Really? Yes.", "Do you want to cancel? No.",
        "Orvo: Bad input"};
    EXPECT_EQ(lines(err.drain()), expected);
    EXPECT_EQ(out.drain(), "");
}

// Quick successive texts may be held back; only the title, the first text and the last one,
// printed at close, are required.
TEST_F(StatusTest, PlainHoldsBackFastLinesAndPrintsTheLastAtClose) {
    use(Mode::plain, in.read_end(), out.write_end(), err.write_end());
    StatusOpen("C", "", nullptr);
    StatusSet("one");
    StatusSet("two");
    StatusSet("three");
    StatusClose(0);
    const auto got = lines(err.drain());
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got[0], "C");
    EXPECT_EQ(got[1], "one");
    EXPECT_EQ(got.back(), "three");
}

TEST_F(StatusTest, PlainProgressPrintsEveryTenth) {
    use(Mode::plain, in.read_end(), out.write_end(), err.write_end());
    StatusOpen("C", "", nullptr);
    // 201 calls cross 0%, 10% ... 100%, giving 11 progress lines after the title line, 12 in all.
    for (int i = 0; i <= 200; ++i) StatusProgress("Encoding", static_cast<uint64_t>(i), 200);
    StatusClose(0);
    const auto got = lines(err.drain());
    ASSERT_EQ(got.size(), 12u);
    EXPECT_EQ(got[1], "Encoding 0%");
    EXPECT_EQ(got[6], "Encoding 50%");
    EXPECT_EQ(got[11], "Encoding 100%");
}

// ---- front end ----

TEST_F(StatusTest, FrontEndRecordsAndAnswers) {
    use(Mode::frontend, in.read_end(), out.write_end(), err.write_end());
    StatusInit(nullptr, 99, 0);
    // The answer is queued before the question, so the read finds it waiting.
    in.write("answer\tyes\n");
    StatusOpen("Orvo", "a\tb", count_cancel);
    StatusSet("Frame 1");
    StatusProgress("Frame 5", 5, 10);
    StatusMessage("two\nlines \\ here", 1);
    EXPECT_EQ(StatusAsk("Overwrite?", 1), 1);
    EXPECT_EQ(StatusClose(1), 1);
    const std::vector<std::string> expected = {
        "open\tOrvo\ta\\tb",
        "show\tOrvo\ta\\tb",
        "status\tFrame 1",
        "progress\t5\t10\tFrame 5",
        "message\terror\tOrvo\ttwo\\nlines \\\\ here",
        "ask\tyesno\tno\tOrvo\tOverwrite?",
        "status\tOverwrite? Yes.",
        "summary\tOrvo - a\\tb\\r\\n  Overwrite? Yes.",
        "close\t1",
    };
    EXPECT_EQ(lines(out.drain()), expected);
    EXPECT_EQ(err.drain(), "");
}

TEST_F(StatusTest, FrontEndCancelAndClose) {
    use(Mode::frontend, in.read_end(), out.write_end(), err.write_end());
    StatusInit(nullptr, 7, 0);
    StatusOpen("T", "S", count_cancel);
    StatusSet("working");
    // Cancel button answered No: nothing changes.
    in.write("cancel\nanswer\tno\n");
    EXPECT_EQ(StatusCheck(), 0);
    EXPECT_EQ(g_cancel_calls, 0);
    EXPECT_EQ(fw::status::state().text, "Do you want to cancel? No.");
    // Close box answered Yes: the cancel callback runs and the status ends.
    in.write("close\nanswer\tyes\n");
    EXPECT_EQ(StatusSet("more"), 1);
    EXPECT_EQ(g_cancel_calls, 1);
    EXPECT_EQ(StatusSet("after"), 0);
    EXPECT_EQ(StatusGetHWND(), 7);
    EXPECT_EQ(StatusClose(1), 1);
    const std::string records = out.drain();
    EXPECT_NE(records.find("ask\tyesno\tno\tT\tDo you want to cancel?\n"), std::string::npos);
    EXPECT_NE(records.find("status\tDo you want to cancel? Yes.\n"), std::string::npos);
    EXPECT_EQ(records.find("summary"), std::string::npos);  // the status was closed by the user
    EXPECT_EQ(records.find("after"), std::string::npos);
}

TEST_F(StatusTest, FrontEndBadOrMissingAnswersGiveTheDefault) {
    use(Mode::frontend, in.read_end(), out.write_end(), err.write_end());
    StatusInit(nullptr, 7, 0);
    StatusOpen("T", "S", nullptr);
    // Any answer other than yes or no gives the default; "noise" is left unread by Q1 and Q2.
    in.write("answer\tmaybe\nanswer\tok\nnoise\n");
    EXPECT_EQ(StatusAsk("Q1", 1), 0);  // not a yes/no word
    EXPECT_EQ(StatusAsk("Q2", 0), 1);  // "ok" is not offered
    // With the answer pipe at end of file, Q3 and Q4 also fall back to their defaults.
    in.close_write();
    EXPECT_EQ(StatusAsk("Q3", 1), 0);  // the front end is gone
    EXPECT_EQ(StatusAsk("Q4", 0), 1);
}

TEST_F(StatusTest, SigintUnderFrontEndAsksTheFrontEnd) {
    use(Mode::frontend, in.read_end(), out.write_end(), err.write_end());
    StatusInit(nullptr, 3, 0);
    StatusOpen("T", "S", count_cancel);
    in.write("answer\tyes\n");
    std::raise(SIGINT);
    // The signal only marks a pending question; the next check asks the front end once and takes
    // the queued yes.
    EXPECT_EQ(StatusCheck(), 1);
    EXPECT_EQ(g_cancel_calls, 1);
    EXPECT_EQ(StatusDoCancel(), 1);  // already cancelled: no second question
    size_t asks = 0;
    for (const auto& record : lines(out.drain())) asks += record.rfind("ask\t", 0) == 0;
    EXPECT_EQ(asks, 1u);
}

TEST(StatusSignals, SecondCtrlCBeforeACheckEndsTheProcess) {
    uitest::Pipe in, out, err;
    // Runs in a child because the expected outcome ends the process. _exit(3) is reached only if
    // the second signal does not end it.
    const pid_t pid = fork();
    if (pid == 0) {
        fw::ui::channel().configure(Mode::frontend, {in.read_end(), out.write_end(), err.write_end()});
        StatusInit(nullptr, 1, 0);
        StatusOpen("T", "S", nullptr);
        std::raise(SIGINT);  // waits for the next check
        std::raise(SIGINT);  // the process ends here
        _exit(3);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGINT);
}

// ---- terminal ----

TEST_F(StatusTest, TerminalLineQuestionAndCtrlC) {
    uitest::Pty pty;
    // The pty serves as both terminal input and error output. A status line is drawn as '\r', the
    // text, then "\x1b[K" to clear the rest of the line.
    use(Mode::terminal, pty.slave(), out.write_end(), pty.slave());
    StatusOpen("Orvo", "clip", count_cancel);
    StatusSet("Frame 1");
    std::string screen = pty.drain();
    EXPECT_NE(screen.find("Orvo - clip"), std::string::npos);
    EXPECT_NE(screen.find("\rFrame 1\x1b[K"), std::string::npos);

    // Ctrl-C answered No.
    pty.type("n\n");
    std::raise(SIGINT);
    EXPECT_EQ(StatusCheck(), 0);
    screen = pty.drain();
    EXPECT_NE(screen.find("Do you want to cancel? [yes/No] "), std::string::npos);
    EXPECT_NE(screen.find("\rDo you want to cancel? No.\x1b[K"), std::string::npos);
    EXPECT_EQ(g_cancel_calls, 0);

    // An empty answer takes the default; a question answered yes.
    pty.type("\n");
    // An empty line takes the default, No.
    EXPECT_EQ(StatusAsk("Overwrite?", 1), 0);
    // The unrecognised "maybe" does not settle the question; the following "Y" answers yes.
    pty.type("maybe\nY\n");
    EXPECT_EQ(StatusAsk("Overwrite?", 1), 1);
    screen = pty.drain();
    EXPECT_NE(screen.find("Overwrite? Yes."), std::string::npos);

    // Ctrl-C answered yes ends the status.
    pty.type("y\n");
    std::raise(SIGINT);
    EXPECT_EQ(StatusSet("Frame 2"), 1);
    EXPECT_EQ(g_cancel_calls, 1);
    EXPECT_EQ(StatusSet("Frame 3"), 0);
}

TEST_F(StatusTest, TerminalCloseWaitsForDoneUnlessNeverWait) {
    uitest::Pty pty;
    use(Mode::terminal, pty.slave(), out.write_end(), pty.slave());
    StatusOpen("C", "S", nullptr);
    StatusSet("x");
    pty.type("\n");
    // On a terminal, closing with 1 prints "Done " and waits for a line, which is typed first.
    EXPECT_EQ(StatusClose(1), 1);
    EXPECT_NE(pty.drain().find("Done "), std::string::npos);

    // A third argument of 1 makes close skip the wait.
    StatusInit(nullptr, 0, 1);  // never wait
    StatusOpen("C", "S", nullptr);
    StatusSet("x");
    EXPECT_EQ(StatusClose(1), 1);
    EXPECT_EQ(pty.drain().find("Done"), std::string::npos);
}

TEST(StatusRender, TerminalProgressLine) {
    fw::status::State s;
    s.text = "Encoding";
    // With a bar of 20 cells, 5 of 10 is 50%, shown as 10 '#'. At 1500 there is no rate yet. At
    // 3000, 5 items over 3000 − 1000 = 2000 ms give 2.5/s, and the 5 left take 2 s, so the ETA is
    // 0:02.
    s.progress = {true, 5, 10, 1000, 0};
    EXPECT_EQ(fw::status::terminal_line(s, 1500), "Encoding  [##########..........]  50%");
    EXPECT_EQ(fw::status::terminal_line(s, 3000), "Encoding  [##########..........]  50%  2.5/s  ETA 0:02");
    // At 1 item per second, the 9999 left give 2 h 46 min 39 s; 1 of 10000 rounds down to 0%.
    s.progress = {true, 1, 10000, 0, 0};
    EXPECT_EQ(fw::status::terminal_line(s, 1000),
              "Encoding  [....................]   0%  1.0/s  ETA 2:46:39");
    s.progress.known = false;
    EXPECT_EQ(fw::status::terminal_line(s, 1000), "Encoding");
}

// ---- prompts and data ----

TEST_F(StatusTest, OverwriteAsksOnlyForExistingFiles) {
    fwtest::ScratchDir scratch;
    const std::string existing = scratch.file("old.orv");
    std::ofstream(existing) << "x";
    const std::string missing = scratch.file("new.orv");
    const std::string long_name = scratch.file(std::string(200, 'n') + ".orv");
    std::ofstream(long_name) << "x";

    use(Mode::plain, in.read_end(), out.write_end(), err.write_end());
    // A missing file or a directory gives 1 without asking; an existing file asks, and in plain
    // mode takes the default No.
    EXPECT_EQ(overwrite(missing.c_str(), 0), 1);
    EXPECT_EQ(overwrite(scratch.path().c_str(), 0), 1);  // a directory is no file to overwrite
    EXPECT_EQ(overwrite(existing.c_str(), 0), 0);
    EXPECT_EQ(overwrite(existing.c_str(), 1), 0);
    EXPECT_EQ(overwrite(long_name.c_str(), 0), 0);  // long names exist too
    const std::string question = "File " + existing + " exists, overwrite? No.";
    EXPECT_EQ(lines(err.drain()), (std::vector<std::string>{
                                      question, question, "File " + long_name + " exists, overwrite? No."}));

    // Under a front end both yes answers are taken. The ask record's title field is empty because
    // no StatusOpen preceded it.
    use(Mode::frontend, in.read_end(), out.write_end(), err.write_end());
    StatusInit(nullptr, 1, 0);
    in.write("answer\tyes\nanswer\tyes\n");
    EXPECT_EQ(overwrite(existing.c_str(), 0), 1);
    EXPECT_EQ(overwrite(existing.c_str(), 1), 1);
    const auto records = lines(out.drain());
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(records[0], "ask\tyesno\tno\t\tFile " + existing + " exists, overwrite?");
}

TEST_F(StatusTest, CheckForDupSeesSameFileUnderOtherNames) {
    fwtest::ScratchDir scratch;
    const std::string a = scratch.file("a.orv");
    std::ofstream(a) << "x";
    std::filesystem::create_hard_link(a, scratch.file("link.orv"));
    use(Mode::plain, in.read_end(), out.write_end(), err.write_end());
    const struct {
        std::string in, out;
        bool different;
    } cases[] = {
        {a, a, false},
        {a, scratch.path().string() + "/./sub/../a.orv", false},
        {a, scratch.file("link.orv"), false},
        {a, scratch.file("A.orv"), true},  // names are case-sensitive
        {a, scratch.file("b.orv"), true},
    };
    int refusals = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(CheckForDup(c.in.c_str(), c.out.c_str()) != 0, c.different) << c.out;
        refusals += !c.different;
    }
    const auto got = lines(err.drain());
    // One error line is printed per refusal.
    ASSERT_EQ(got.size(), static_cast<size_t>(refusals));
    EXPECT_EQ(got[0], "Output filename must be different than the input filename.");
}

TEST_F(StatusTest, CopyDataNeedsAFrontEnd) {
    use(Mode::plain, in.read_end(), out.write_end(), err.write_end());
    // Without a front end nothing is sent and 0 is returned; under one, a first argument of 0 also
    // gives 0.
    EXPECT_EQ(CopyData(5, 0, 1, 4, "job"), 0);
    use(Mode::frontend, in.read_end(), out.write_end(), err.write_end());
    EXPECT_EQ(CopyData(0, 0, 1, 4, "job"), 0);
    EXPECT_EQ(CopyData(5, 0, 1, 4, "job"), 1);
    // KVT_STATUS_SUMMARY_TAG becomes a summary record rather than a data record, and a null text
    // becomes an empty field.
    EXPECT_EQ(CopyData(5, 0, KVT_STATUS_SUMMARY_TAG, 3, "a\nb"), 1);
    EXPECT_EQ(CopyData(5, 0, 9, 0, nullptr), 1);
    EXPECT_EQ(lines(out.drain()), (std::vector<std::string>{"data\t1\tjob", "summary\ta\\nb", "data\t9\t"}));
}

TEST(RecordFields, EscapeRoundTrip) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"a\tb\nc\rd\\e", "a\\tb\\nc\\rd\\\\e"},
        {std::string("\x01\x7F", 2), "\\x01\\x7F"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"", ""},
    };
    for (const auto& [raw, escaped] : cases) {
        EXPECT_EQ(fw::ui::escape_field(raw), escaped);
        EXPECT_EQ(fw::ui::unescape_field(escaped), raw);
    }
    // A \x not followed by hex digits keeps the text after its backslash, and a lone trailing
    // backslash stays as it is.
    EXPECT_EQ(fw::ui::unescape_field("\\xZZ\\"), "xZZ\\");
}

// ---- log ----

TEST(LogString, CreatesThenAppends) {
    fwtest::ScratchDir scratch;
    const std::string log = scratch.file("run.log");
    // Text is appended exactly as given, with no newline added, and the file is created on the
    // first call.
    LogString(log.c_str(), "first");
    LogString(log.c_str(), "second\n");
    std::ifstream f(log);
    std::stringstream text;
    text << f.rdbuf();
    EXPECT_EQ(text.str(), "firstsecond\n");
    LogString(scratch.file("missing/dir.log").c_str(), "x");  // can't be created: nothing happens
}

TEST(LogString, ConcurrentWritersLoseNoLines) {
    fwtest::ScratchDir scratch;
    const std::string log = scratch.file("shared.log");
    // Four processes append 300 lines each; all 1200 must arrive whole, each starting with "writer
    // ".
    constexpr int kWriters = 4, kLines = 300;
    pid_t pids[kWriters];
    for (int w = 0; w < kWriters; ++w) {
        pids[w] = fork();
        if (pids[w] == 0) {
            const std::string line = "writer " + std::to_string(w) + " line\n";
            for (int i = 0; i < kLines; ++i) LogString(log.c_str(), line.c_str());
            _exit(0);
        }
    }
    for (const pid_t pid : pids) waitpid(pid, nullptr, 0);
    std::ifstream f(log);
    int count = 0;
    for (std::string line; std::getline(f, line);) {
        EXPECT_EQ(line.rfind("writer ", 0), 0u) << line;
        ++count;
    }
    EXPECT_EQ(count, kWriters * kLines);
}

// ---- presentation choice on the real standard streams ----

// Runs body in a child whose standard input, output and error are pipes and
// returns what it wrote on (stdout, stderr).
template <typename Body>
std::pair<std::string, std::string> run_child(const std::string& input, Body body) {
    uitest::Pipe cin, cout, cerr;
    // Input is written and its write end closed before the fork, so the child reads it and then
    // end of file.
    cin.write(input);
    cin.close_write();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(cin.read_end(), 0);
        dup2(cout.write_end(), 1);
        dup2(cerr.write_end(), 2);
        int flags = fcntl(0, F_GETFL);
        // Standard input is made blocking, and the channel released, so the status picks its
        // presentation from the real streams.
        fcntl(0, F_SETFL, flags & ~O_NONBLOCK);
        fw::ui::channel().release();
        body();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // The parent's write ends are closed so the pipes reach end of file once the child has exited.
    cout.close_write();
    cerr.close_write();
    return {cout.drain(), cerr.drain()};
}

TEST(StatusStreams, PipesChoosePlainAndOwnerChoosesFrontEnd) {
    // Pipes with owner 0 give plain lines on standard error; the queued "y" is not read as an
    // answer.
    auto [out1, err1] = run_child("y\n", [] {
        StatusInit(nullptr, 0, 0);
        StatusOpen("Tool", "", nullptr);
        StatusSet("hello");
        _exit(StatusAsk("Sure?", 1) == 0 ? 0 : 1);
    });
    EXPECT_EQ(out1, "");
    EXPECT_EQ(err1, "Tool\nhello\nSure? No.\n");

    // A non-zero owner on pipes chooses the front end, whose records go to standard output.
    auto [out2, err2] = run_child("answer\tyes\n", [] {
        StatusInit(nullptr, 1234, 0);
        StatusOpen("Tool", "", nullptr);
        _exit(StatusAsk("Sure?", 1) == 1 ? 0 : 1);
    });
    EXPECT_EQ(out2, "open\tTool\t\nask\tyesno\tno\tTool\tSure?\n");
    EXPECT_EQ(err2, "");
}

}  // namespace
