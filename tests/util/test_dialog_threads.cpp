// Dialog runner: the job on its own thread, questions from the job, the user
// closing or cancelling, the timer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include "kvt_status.h"
#include "tests/util/ui_test_io.h"

namespace {

using fw::ui::Mode;
using uitest::lines;

// Each test must call use (or configure the channel itself) before KVTDialogInit, and TearDown
// releases the channel so no pipe or mode carries over into the next test.
class DialogTest : public ::testing::Test {
protected:
    // Also resets the caption to "Conv" and switches the timer off, so a test may call use again
    // between runs to start from the same state.
    void use(Mode mode) {
        fw::ui::channel().configure(mode, {in.read_end(), out.write_end(), err.write_end()});
        KVTDialogSetCaption("Conv");
        KVTDialogSetTimer(nullptr, 0);
    }
    void TearDown() override { fw::ui::channel().release(); }
    uitest::Pipe in, out, err;
};

// KVTDialogInit hands the worker the value 21 and a nonzero dialog handle, then returns the
// worker's result, here 2 × 21 = 42, while the front end sees only the opening and closing
// records.
TEST_F(DialogTest, ReturnsTheWorkersResult) {
    use(Mode::frontend);
    const auto worker = [](intptr_t value, KVTWindow dialog) -> int32_t {
        return dialog != 0 ? static_cast<int32_t>(value) * 2 : -1;
    };
    EXPECT_EQ(KVTDialogInit(nullptr, 1, 21, 1, 0, worker, nullptr), 42);
    EXPECT_EQ(lines(out.drain()), (std::vector<std::string>{"dialog\tConv", "end"}));
}

// A zero result adds a "Conv - Done!" line; in plain mode it goes to the error pipe, and the fifth
// argument set to 1 (auto close) leaves it out.
TEST_F(DialogTest, ZeroResultMarksTheCaptionDone) {
    use(Mode::frontend);
    const auto worker = [](intptr_t, KVTWindow) -> int32_t { return 0; };
    EXPECT_EQ(KVTDialogInit(nullptr, 1, 0, 1, 0, worker, nullptr), 0);
    EXPECT_EQ(lines(out.drain()), (std::vector<std::string>{"dialog\tConv", "done\tConv - Done!", "end"}));

    use(Mode::plain);  // without a terminal nothing waits for "Done"
    EXPECT_EQ(KVTDialogInit(nullptr, 0, 0, 1, 0, worker, nullptr), 0);
    EXPECT_EQ(lines(err.drain()), (std::vector<std::string>{"Conv", "Conv - Done!"}));

    use(Mode::plain);  // auto close: no "Done"
    EXPECT_EQ(KVTDialogInit(nullptr, 0, 0, 1, 1, worker, nullptr), 0);
    EXPECT_EQ(lines(err.drain()), (std::vector<std::string>{"Conv"}));
}

// With no worker, init returns 0 and reports the failure under the caption.
TEST_F(DialogTest, NoWorkerCannotCreateTheWindow) {
    use(Mode::plain);
    EXPECT_EQ(KVTDialogInit(nullptr, 0, 0, 1, 0, nullptr, nullptr), 0);
    EXPECT_EQ(lines(err.drain()), (std::vector<std::string>{"Conv: Couldn't create window."}));
}

// In plain mode nobody answers, so each call returns the default button's index chosen by the
// flags, e.g. flags 34 gives 2 from both Ask and Message.
TEST_F(DialogTest, DefaultAnswersWithoutATerminal) {
    use(Mode::plain);
    const struct {
        int32_t flags;
        int32_t ask;      // KVTDialogAsk
        int32_t message;  // KVTDialogMessage
    } cases[] = {
        {0, 0, 0},               // Yes/No, No default
        {1, 1, 0},               // Yes/No, Yes default
        {2, 1, 0},               // Yes/No has no third button: the first is the default
        {32, 0, 0},              // Yes/No/Cancel, No default; OK/Cancel
        {33, 1, 0}, {34, 2, 2},  // third button (Cancel) default; OK/Cancel with Cancel default
        {64, 0, 0},              // outside 32..63: two buttons
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KVTDialogAsk("Q", c.flags), c.ask) << c.flags;
        EXPECT_EQ(KVTDialogMessage("M", c.flags), c.message) << c.flags;
    }
}

// Atomics because the worker and the command callback run on different threads.
std::atomic<int> g_commands{0};
std::atomic<bool> g_stop{false};

// Only command 2 counts; returning 1 keeps the dialog open so the worker's own result still comes
// back.
int32_t on_command(KVTWindow, int32_t command) {
    if (command == 2) {
        ++g_commands;
        g_stop = true;
    }
    return 1;  // keep the dialog
}

// Polls each millisecond for up to 20 seconds; 7 means the stop arrived, -1 that it timed out.
int32_t wait_for_stop(intptr_t, KVTWindow) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!g_stop && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return g_stop ? 7 : -1;
}

// The front end's "close" line must reach on_command as command 2, which lets the worker return 7.
TEST_F(DialogTest, CloseWhileRunningGoesToTheCommandCallback) {
    use(Mode::frontend);
    g_commands = 0;
    g_stop = false;
    in.write("close\n");
    EXPECT_EQ(KVTDialogInit(nullptr, 1, 0, 1, 1, wait_for_stop, on_command), 7);
    EXPECT_EQ(g_commands.load(), 1);
}

// The "answer\tcancel" line written beforehand becomes 2, the value KVTDialogAsk returns to the
// worker.
TEST_F(DialogTest, QuestionsFromTheWorkerReachTheFrontEnd) {
    use(Mode::frontend);
    in.write("answer\tcancel\n");
    const auto worker = [](intptr_t, KVTWindow) -> int32_t { return KVTDialogAsk("Replace tracks?", 33); };
    EXPECT_EQ(KVTDialogInit(nullptr, 1, 0, 1, 1, worker, nullptr), 2);
    EXPECT_EQ(
        lines(out.drain()),
        (std::vector<std::string>{"dialog\tConv", "ask\tyesnocancel\tyes\tConv\tReplace tracks?", "end"}));
}

// The SIGINT must turn into command 2 for on_command; 0 then leads to the Done prompt.
int32_t interrupt_then_wait(intptr_t, KVTWindow) {
    std::raise(SIGINT);  // Ctrl-C while the job runs
    return wait_for_stop(0, 0) == 7 ? 0 : -1;
}

// The pty serves as input and error stream, and the newline typed in advance answers the Done
// prompt so init can return.
TEST_F(DialogTest, TerminalCtrlCReachesTheJobAndDoneWaitsForEnter) {
    uitest::Pty pty;
    fw::ui::channel().configure(Mode::terminal, {pty.slave(), out.write_end(), pty.slave()});
    KVTDialogSetCaption("Conv");
    g_commands = 0;
    g_stop = false;
    pty.type("\n");  // confirms "Done"
    EXPECT_EQ(KVTDialogInit(nullptr, 0, 0, 1, 0, interrupt_then_wait, on_command), 0);
    EXPECT_EQ(g_commands.load(), 1);
    const std::string screen = pty.drain();
    EXPECT_NE(screen.find("Conv - Done!"), std::string::npos);
    EXPECT_NE(screen.find("Done "), std::string::npos);
}

std::atomic<int> g_ticks{0};
void on_tick(KVTWindow) { ++g_ticks; }

int32_t wait_for_ticks(intptr_t, KVTWindow) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (g_ticks < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return g_ticks >= 3 ? 1 : -1;
}

// The timer is cleared afterwards so on_tick stops counting once this test ends.
TEST_F(DialogTest, TimerTicksWhileTheJobRuns) {
    use(Mode::plain);
    g_ticks = 0;
    KVTDialogSetTimer(on_tick, 5);
    EXPECT_EQ(KVTDialogInit(nullptr, 0, 0, 1, 0, wait_for_ticks, nullptr), 1);
    KVTDialogSetTimer(nullptr, 0);
}

}  // namespace
