// The channel through which the status services, the dialog runner and the
// prompts talk to the user. Three presentations, chosen at run time:
//   terminal - status line on standard error redrawn in place, questions read
//              from the terminal;
//   plain    - no terminal: lines on standard error, questions take their
//              default answer at once;
//   frontend - started by the front end (an owner was given with /#): one-line
//              records on standard output, answers read from standard input.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>

namespace fw::ui {

enum class Mode { terminal, plain, frontend };

enum class Buttons { ok, ok_cancel, yes_no, yes_no_cancel };
enum class Reply { ok, yes, no, cancel };

// What the user did outside a question.
enum class Event { none, cancel, close };

struct Io {
    int in = 0;   // answers (terminal: the terminal; frontend: the front end)
    int out = 1;  // front-end records
    int err = 2;  // terminal and plain presentation
};

class Channel {
public:
    // Picks the presentation for an owner (front end) or the standard streams.
    void select(intptr_t owner);
    // Tests: fixed presentation over the given descriptors, until release().
    void configure(Mode mode, Io io);
    void release();
    Mode mode() const { return mode_; }

    // ---- front end ----
    // Writes one record: the keyword and the fields, escaped, tab-separated.
    bool record(std::string_view keyword, std::initializer_list<std::string_view> fields);

    // ---- terminal and plain ----
    // Draws the terminal status line in place (terminal only).
    void draw_line(std::string_view text);
    // Ends a drawn status line so that the next output starts on a new line.
    void end_line();
    // Writes a whole line on standard error (after ending a drawn status line).
    void write_line(std::string_view text);
    // Whether the last line written by write_line was this text.
    bool last_line_is(std::string_view text);
    // Width available for the terminal status line.
    int columns() const;

    // ---- both ----
    // Shows a message (terminal and plain: a line; frontend: a record).
    void message(std::string_view caption, std::string_view text, bool error);
    // Asks a question and returns the answer (the default one when nobody can
    // answer). After a terminal question the status line is not drawn.
    Reply ask(std::string_view caption, std::string_view text, Buttons buttons, Reply def);
    // Waits on the terminal until the user confirms "Done" (Enter, Ctrl-C or end
    // of input). Nothing waits in the other presentations.
    void wait_done();

    // Next user event: Ctrl-C (terminal and frontend), or a "cancel"/"close"
    // line from the front end. Never blocks.
    Event poll_event();

    // Ctrl-C handling while a status window or dialog is up.
    void catch_interrupt(bool on);
    void clear_interrupt();

private:
    bool read_terminal_line(std::string& line, bool stop_on_interrupt);
    void pump_frontend_input(int timeout_ms);
    Reply ask_terminal(std::string_view caption, std::string_view text, Buttons buttons, Reply def);
    Reply ask_frontend(std::string_view caption, std::string_view text, Buttons buttons, Reply def);
    void write_all(int fd, std::string_view bytes);

    Mode mode_ = Mode::plain;
    Io io_;
    bool configured_ = false;    // fixed by configure(): select() keeps it
    bool line_drawn_ = false;    // a terminal status line is on screen
    int tty_fd_ = -1;            // terminal opened for questions when stdin isn't one
    std::recursive_mutex lock_;  // output and the front-end input buffer
    std::string last_line_;      // last line of write_line
    std::string input_;          // front-end bytes not yet split into lines
    bool input_closed_ = false;
    std::deque<std::string> answers_;
    std::deque<Event> events_;
    int interrupt_depth_ = 0;
};

Channel& channel();

// Record escaping: '\\' '\t' '\n' '\r' as two-byte escapes, other bytes below
// 32 and 127 as \xHH; everything else unchanged.
std::string escape_field(std::string_view text);
std::string unescape_field(std::string_view text);

// Parses an answer word of the front end ("yes", "no", "ok", "cancel").
bool parse_answer_word(std::string_view word, Reply& reply);

}  // namespace fw::ui
