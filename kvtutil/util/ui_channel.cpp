// The user channel: presentation choice, terminal drawing and questions,
// front-end records and answers, Ctrl-C.
#include "kvtutil/util/ui_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace fw::ui {
namespace {

// Set by the signal handler, and read and cleared by the channel; it is atomic because the handler
// touches it.
std::atomic<bool> g_interrupted{false};
// The SIGINT action in place before the first catch_interrupt, put back when the last hold ends.
struct sigaction g_previous_action;

}  // namespace
}  // namespace fw::ui

// The first Ctrl-C is handled by the status or dialog at its next check; a
// second one before that ends the process as usual, so that a job that stops
// checking can still be interrupted. A signal handler has C language linkage;
// `static` keeps it local to this file.
extern "C" {
static void fw_ui_on_interrupt(int /*signal*/) {
    // exchange sets the flag and returns its previous value, so only a Ctrl-C that arrives while
    // the flag is still set takes this path.
    if (fw::ui::g_interrupted.exchange(true)) {
        // Restoring the default action first makes the raised signal end the process.
        signal(SIGINT, SIG_DFL);
        raise(SIGINT);
    }
}
}

namespace fw::ui {

namespace {

constexpr size_t kMaxInputLine = 4096;
constexpr size_t kMaxAnswerLine = 256;

// The word printed after a question in plain mode, for example "No.".
std::string_view reply_label(Reply r) {
    switch (r) {
        case Reply::ok:
            return "OK.";
        case Reply::yes:
            return "Yes.";
        case Reply::no:
            return "No.";
        case Reply::cancel:
            return "Cancel.";
    }
    return "";
}

// The word used in front-end ask records and in the terminal hint.
std::string_view reply_word(Reply r) {
    switch (r) {
        case Reply::ok:
            return "ok";
        case Reply::yes:
            return "yes";
        case Reply::no:
            return "no";
        case Reply::cancel:
            return "cancel";
    }
    return "";
}

std::string_view buttons_word(Buttons b) {
    switch (b) {
        case Buttons::ok:
            return "ok";
        case Buttons::ok_cancel:
            return "okcancel";
        case Buttons::yes_no:
            return "yesno";
        case Buttons::yes_no_cancel:
            return "yesnocancel";
    }
    return "";
}

// Tells whether a reply is among those the buttons offer; the terminal and front-end questions
// refuse answers that are not offered.
bool offers(Buttons b, Reply r) {
    switch (b) {
        case Buttons::ok:
            return r == Reply::ok;
        case Buttons::ok_cancel:
            return r == Reply::ok || r == Reply::cancel;
        case Buttons::yes_no:
            return r == Reply::yes || r == Reply::no;
        case Buttons::yes_no_cancel:
            return r == Reply::yes || r == Reply::no || r == Reply::cancel;
    }
    return false;
}

// "[yes/No]": the choices with the default one capitalised.
std::string choice_hint(Buttons b, Reply def) {
    static constexpr Reply kOrder[] = {Reply::ok, Reply::yes, Reply::no, Reply::cancel};
    std::string hint = "[";
    for (const Reply r : kOrder) {
        if (!offers(b, r)) continue;
        if (hint.size() > 1) hint += '/';
        std::string word(reply_word(r));
        // Subtracting 32 turns a lowercase ASCII first letter into its capital. Example: yes_no
        // with default no gives "[yes/No]", and ok with default ok gives "[OK]".
        if (r == def) word[0] = static_cast<char>(word[0] - 32);
        if (r == Reply::ok && r == def) word = "OK";
        hint += word;
    }
    return hint + "]";
}

}  // namespace

// One channel per process, created on first use.
Channel& channel() {
    static Channel instance;
    return instance;
}

// Once configure has run, its choice stands and select changes nothing. Otherwise a nonzero owner
// selects front-end records, a terminal on the error output selects drawn status lines, and
// anything else selects plain lines.
void Channel::select(intptr_t owner) {
    std::lock_guard guard(lock_);
    if (configured_) return;
    io_ = Io{};
    if (owner != 0) {
        mode_ = Mode::frontend;
    } else if (isatty(io_.err)) {
        mode_ = Mode::terminal;
    } else {
        mode_ = Mode::plain;
    }
}

// Fixes mode and descriptors until release. It starts with no drawn line, no buffered input,
// answers or events, and no pending Ctrl-C.
void Channel::configure(Mode mode, Io io) {
    std::lock_guard guard(lock_);
    mode_ = mode;
    io_ = io;
    configured_ = true;
    line_drawn_ = false;
    input_.clear();
    input_closed_ = false;
    answers_.clear();
    events_.clear();
    g_interrupted.store(false);
}

// The next select chooses the mode again; buffered input and queued answers and events stay.
void Channel::release() {
    std::lock_guard guard(lock_);
    configured_ = false;
    line_drawn_ = false;
}

// Loops over short writes and retries on EINTR; on any other error the rest is dropped without a
// report.
void Channel::write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

// The whole line is built first: the keyword, then each field after a tab, passed through
// escape_field, then a newline. It is written under one lock. Returns false when a write fails,
// and ask_frontend then takes the default.
bool Channel::record(std::string_view keyword, std::initializer_list<std::string_view> fields) {
    std::string line(keyword);
    for (const auto field : fields) {
        line += '\t';
        line += escape_field(field);
    }
    line += '\n';
    std::lock_guard guard(lock_);
    const int fd = io_.out;
    std::string_view bytes(line);
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Falls back to 80 when the error output is no terminal or reports a width of 0 or 1.
int Channel::columns() const {
    struct winsize ws {};
    if (ioctl(io_.err, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 1) return ws.ws_col;
    return 80;
}

void Channel::draw_line(std::string_view text) {
    std::lock_guard guard(lock_);
    if (mode_ != Mode::terminal) return;
    // Keep the line shorter than the terminal so that it never wraps, cutting
    // on a character boundary.
    size_t limit = static_cast<size_t>(columns() - 1);
    // Example: on 80 columns at most 79 bytes are drawn; if byte 79 is a UTF-8 continuation byte,
    // the cut moves back to the start of its character.
    if (text.size() > limit) {
        while (limit > 0 && (static_cast<unsigned char>(text[limit]) & 0xC0) == 0x80) --limit;
        text = text.substr(0, limit);
    }
    // "\r" returns to the start of the line so the text overwrites the previous status, and ESC [K
    // clears whatever remains of a longer old line.
    std::string out = "\r";
    out += text;
    out += "\x1b[K";
    write_all(io_.err, out);
    // Tells end_line and ask_terminal that the cursor sits on a drawn status line.
    line_drawn_ = true;
}

// Moves below a drawn status line before other output, so that output does not overwrite it.
void Channel::end_line() {
    std::lock_guard guard(lock_);
    if (line_drawn_) write_all(io_.err, "\n");
    line_drawn_ = false;
}

void Channel::write_line(std::string_view text) {
    std::lock_guard guard(lock_);
    end_line();
    // Remembered for last_line_is, which the plain status uses to skip repeats.
    last_line_ = text;
    std::string out(text);
    out += '\n';
    write_all(io_.err, out);
}

bool Channel::last_line_is(std::string_view text) {
    std::lock_guard guard(lock_);
    return last_line_ == text;
}

// The front end gets a message record with "error" or "info". Otherwise a "caption: text" line is
// written, or just the text when there is no caption.
void Channel::message(std::string_view caption, std::string_view text, bool error) {
    if (mode_ == Mode::frontend) {
        record("message", {error ? "error" : "info", caption, text});
        return;
    }
    std::string line;
    if (!caption.empty()) {
        line = caption;
        line += ": ";
    }
    line += text;
    write_line(line);
}

Reply Channel::ask(std::string_view caption, std::string_view text, Buttons buttons, Reply def) {
    switch (mode_) {
        case Mode::terminal:
            return ask_terminal(caption, text, buttons, def);
        case Mode::frontend:
            return ask_frontend(caption, text, buttons, def);
        case Mode::plain:
            break;
    }
    // Plain mode cannot ask. It prints the question with the default answer, for example "Do you
    // want to cancel? No.", and returns the default.
    std::string line(text);
    line += ' ';
    line += reply_label(def);
    write_line(line);
    return def;
}

// Without a configure call, and with standard input not a terminal, the controlling terminal is
// opened once and kept. Questions are then still answered from the keyboard when input is
// redirected.
bool Channel::read_terminal_line(std::string& line, bool stop_on_interrupt) {
    int fd = io_.in;
    if (!configured_ && !isatty(fd)) {
        if (tty_fd_ < 0) tty_fd_ = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
        fd = tty_fd_;
    }
    if (fd < 0) return false;
    line.clear();
    for (;;) {
        // With stop_on_interrupt, a Ctrl-C ends the wait. The 100 ms poll timeout is what lets the
        // flag be seen while no key is pressed.
        if (stop_on_interrupt && g_interrupted.exchange(false)) return false;
        struct pollfd p {
            fd, POLLIN, 0
        };
        const int ready = ::poll(&p, 1, 100);
        if (ready < 0 && errno != EINTR) return false;
        if (ready <= 0) continue;
        char c;
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // End of input or a read error means there is no answer.
        if (n <= 0) return false;
        if (c == '\n') return true;
        // Carriage returns are dropped and bytes past 256 are discarded, but reading goes on until
        // the newline.
        if (c != '\r' && line.size() < kMaxAnswerLine) line += c;
    }
}

Reply Channel::ask_terminal(std::string_view, std::string_view text, Buttons buttons, Reply def) {
    std::lock_guard guard(lock_);
    for (;;) {
        // A drawn status line is cleared first so that the prompt takes its place.
        std::string prompt = line_drawn_ ? "\r\x1b[K" : "";
        prompt += text;
        prompt += ' ';
        prompt += choice_hint(buttons, def);
        prompt += ' ';
        write_all(io_.err, prompt);
        line_drawn_ = false;
        std::string answer;
        // Without an answer, the question ends on its own line and the default is taken.
        if (!read_terminal_line(answer, false)) {
            write_all(io_.err, "\n");
            return def;
        }
        size_t p = 0;
        while (p < answer.size() && (answer[p] == ' ' || answer[p] == '\t')) ++p;
        if (p == answer.size()) return def;
        Reply r;
        // Only the first non-blank byte counts, in either case, so "Yes", "y" and "YES" all mean
        // yes. Unknown letters, and replies the buttons do not offer, ask again.
        switch (answer[p] | 0x20) {
            case 'y':
                r = Reply::yes;
                break;
            case 'n':
                r = Reply::no;
                break;
            case 'c':
                r = Reply::cancel;
                break;
            case 'o':
                r = Reply::ok;
                break;
            default:
                continue;
        }
        if (offers(buttons, r)) return r;
    }
}

// Reads at most one chunk, waiting up to timeout_ms, and queues the complete lines it finds. End
// of input, or a read error other than EINTR or EAGAIN, closes input for good.
void Channel::pump_frontend_input(int timeout_ms) {
    if (input_closed_) return;
    struct pollfd p {
        io_.in, POLLIN, 0
    };
    const int ready = ::poll(&p, 1, timeout_ms);
    if (ready <= 0) return;
    char buffer[4096];
    const ssize_t n = ::read(io_.in, buffer, sizeof buffer);
    if (n < 0) {
        if (errno != EINTR && errno != EAGAIN) input_closed_ = true;
        return;
    }
    if (n == 0) {
        input_closed_ = true;
        return;
    }
    input_.append(buffer, static_cast<size_t>(n));
    size_t start = 0;
    for (;;) {
        const size_t end = input_.find('\n', start);
        if (end == std::string::npos) break;
        std::string_view line(input_.data() + start, end - start);
        start = end + 1;
        // Lines may end in CRLF.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line == "cancel") {
            events_.push_back(Event::cancel);
        } else if (line == "close") {
            events_.push_back(Event::close);
        } else if (line.substr(0, 7) == "answer\t") {
            answers_.emplace_back(line.substr(7));
        }
    }
    // Only an incomplete last line stays buffered.
    input_.erase(0, start);
    if (input_.size() > kMaxInputLine) input_.clear();  // an overlong line is dropped
}

Reply Channel::ask_frontend(std::string_view caption, std::string_view text, Buttons buttons, Reply def) {
    // Answers queued before the question (a scripted front end) answer it in turn.
    std::lock_guard guard(lock_);
    // The record fields are the buttons word, the default word, the caption and the text. If the
    // record cannot be written, the default is the answer.
    if (!record("ask", {buttons_word(buttons), reply_word(def), caption, text})) return def;
    for (;;) {
        if (!answers_.empty()) {
            Reply r;
            // An unreadable word, or a reply the buttons do not offer, is consumed and gives the
            // default.
            const bool valid = parse_answer_word(answers_.front(), r) && offers(buttons, r);
            answers_.pop_front();
            return valid ? r : def;
        }
        // Once the front end has closed its input, no answer can come.
        if (input_closed_) return def;
        pump_frontend_input(200);
    }
}

// Terminal only: prints "Done " and waits for Enter. A set interrupt flag or end of input also
// ends the wait, followed by a newline.
void Channel::wait_done() {
    if (mode_ != Mode::terminal) return;
    std::lock_guard guard(lock_);
    end_line();
    write_all(io_.err, "Done ");
    std::string ignored;
    if (!read_terminal_line(ignored, true)) write_all(io_.err, "\n");
}

Event Channel::poll_event() {
    // A Ctrl-C counts only while a catch_interrupt hold is active, and it comes back as close, so
    // StatusCheck asks before ending the status. This check runs in every mode.
    if (interrupt_depth_ > 0 && g_interrupted.exchange(false)) return Event::close;
    if (mode_ != Mode::frontend) return Event::none;
    // If another thread holds the channel, no event is reported instead of blocking.
    std::unique_lock guard(lock_, std::try_to_lock);
    if (!guard.owns_lock()) return Event::none;
    // A zero timeout reads only input that is already waiting.
    if (events_.empty()) pump_frontend_input(0);
    if (events_.empty()) return Event::none;
    const Event e = events_.front();
    events_.pop_front();
    return e;
}

// Holds nest. The first one installs the handler and saves the previous action; releasing the last
// one puts that action back and clears the flag. Plain mode takes no hold, so Ctrl-C keeps its
// usual effect there.
void Channel::catch_interrupt(bool on) {
    std::lock_guard guard(lock_);
    if (mode_ == Mode::plain) return;
    if (on) {
        if (interrupt_depth_++ == 0) {
            g_interrupted.store(false);
            struct sigaction action {};
            action.sa_handler = fw_ui_on_interrupt;
            sigemptyset(&action.sa_mask);
            // SA_RESTART lets system calls that the handler interrupted carry on.
            action.sa_flags = SA_RESTART;
            sigaction(SIGINT, &action, &g_previous_action);
        }
    } else if (interrupt_depth_ > 0 && --interrupt_depth_ == 0) {
        sigaction(SIGINT, &g_previous_action, nullptr);
        g_interrupted.store(false);
    }
}

void Channel::clear_interrupt() { g_interrupted.store(false); }

}  // namespace fw::ui
