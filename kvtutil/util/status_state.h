// The process's one status record and its rendering.
#pragma once

#include <cstdint>
#include <string>

#include "kvt_status.h"

namespace fw::status {

struct Progress {
    bool known = false;
    uint64_t done = 0;
    uint64_t total = 0;
    uint32_t series_start_ms = 0;  // when the current run of progress calls began
    uint64_t series_start_done = 0;
    bool shown = true;  // false while the status text is not about the work (an answer)
};

struct State {
    void* instance = nullptr;
    KVTWindow owner = 0;
    bool never_wait = false;

    bool registered = false;  // opened since the last close
    bool exists = false;      // open and not closed by the user
    bool visible = false;
    bool interrupt_held = false;
    std::string caption;
    std::string subtitle;
    std::string text;
    StatusCancelCallback cancel = nullptr;
    bool cancelled = false;
    uint8_t cancel_requests = 0;
    Progress progress;

    // Plain presentation: throttling of status lines.
    bool plain_printed_any = false;
    uint32_t plain_last_ms = 0;
    bool plain_pending = false;
    int plain_last_step = -1;
};

State& state();

// Sets the status text, cut to 255 bytes on a character boundary.
void set_text(State& s, const char* text);
// First use: the header line or record, then visible.
void show(State& s);
// Draws or sends the current text (and fraction).
void render(State& s);
// Plain presentation: prints a status line held back by the throttle.
void flush(State& s);
// Terminal status line text: status, bar, percentage, rate and time left.
std::string terminal_line(const State& s, uint32_t now_ms);
// Caption " - " subtitle "\r\n  " status text.
std::string summary(const State& s);

}  // namespace fw::status
