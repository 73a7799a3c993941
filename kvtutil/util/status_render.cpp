// Rendering of the status record in the three presentations.
#include <cinttypes>
#include <cstdio>
#include <string>

#include "common/runtime/runtime.h"
#include "kvtutil/util/status_state.h"
#include "kvtutil/util/ui_channel.h"

namespace fw::status {

namespace {

constexpr size_t kMaxText = 255;
// Number of characters in the terminal bar.
constexpr int kBarWidth = 20;
// Plain presentation: the least number of milliseconds between two text-only lines.
constexpr uint32_t kPlainInterval = 1000;

// Example: 125 seconds gives "2:05" and 3725 gives "1:02:05"; the hours are not limited to two
// digits.
std::string clock_text(uint64_t seconds) {
    char buf[32];
    if (seconds >= 3600) {
        std::snprintf(buf, sizeof buf, "%" PRIu64 ":%02u:%02u", seconds / 3600,
                      static_cast<unsigned>(seconds / 60 % 60), static_cast<unsigned>(seconds % 60));
    } else {
        std::snprintf(buf, sizeof buf, "%u:%02u", static_cast<unsigned>(seconds / 60),
                      static_cast<unsigned>(seconds % 60));
    }
    return buf;
}

// Computed in double so that done times 100 cannot overflow. The result is truncated, so 2 of 3
// gives 66. Total is nonzero whenever progress is known, since StatusProgress hands a zero total
// to StatusSet.
unsigned percent(const Progress& p) {
    return static_cast<unsigned>(static_cast<double>(p.done) * 100.0 / static_cast<double>(p.total));
}

}  // namespace

// A function-local static: it is created on first use and shared by every status call in the
// process.
State& state() {
    static State instance;
    return instance;
}

void set_text(State& s, const char* text) {
    std::string t = text ? text : "";
    if (t.size() > kMaxText) {
        size_t cut = kMaxText;
        while (cut > 0 && (static_cast<unsigned char>(t[cut]) & 0xC0) == 0x80) --cut;
        t.resize(cut);
    }
    s.text = std::move(t);
}

std::string summary(const State& s) { return s.caption + " - " + s.subtitle + "\r\n  " + s.text; }

std::string terminal_line(const State& s, uint32_t now_ms) {
    std::string line = s.text;
    if (!s.progress.known || !s.progress.shown) return line;
    const Progress& p = s.progress;
    const unsigned pct = percent(p);
    // Example: 47% gives 47*20/100 = 9 '#' and 11 '.'.
    const int filled = static_cast<int>(pct * kBarWidth / 100);
    line += "  [";
    line.append(static_cast<size_t>(filled), '#');
    line.append(static_cast<size_t>(kBarWidth - filled), '.');
    char buf[64];
    std::snprintf(buf, sizeof buf, "] %3u%%", pct);
    line += buf;
    // Unsigned subtraction gives the right elapsed time across one wrap of the 32-bit timer.
    const uint32_t elapsed = now_ms - p.series_start_ms;
    // Rate and time left need at least one second of the series and some progress within it, which
    // also keeps the rate above zero. Example: 500 more done in 2000 ms is 250.0/s; with 250 left,
    // the ETA is 0:01.
    if (elapsed >= 1000 && p.done > p.series_start_done) {
        const double rate = static_cast<double>(p.done - p.series_start_done) * 1000.0 / elapsed;
        std::snprintf(buf, sizeof buf, "  %.1f/s", rate);
        line += buf;
        const auto left = static_cast<uint64_t>(static_cast<double>(p.total - p.done) / rate + 0.5);
        line += "  ETA ";
        line += clock_text(left);
    }
    return line;
}

void show(State& s) {
    // Only the first call after an open prints the header or sends the show record.
    if (s.visible) return;
    s.visible = true;
    ui::Channel& ch = ui::channel();
    if (ch.mode() == ui::Mode::frontend) {
        ch.record("show", {s.caption, s.subtitle});
    } else if (!s.caption.empty() || !s.subtitle.empty()) {
        // Caption and subtitle are joined by " - ", or the caption stands alone when there is no
        // subtitle.
        ch.write_line(s.subtitle.empty() ? s.caption : s.caption + " - " + s.subtitle);
    }
}

void render(State& s) {
    if (!s.visible) return;
    ui::Channel& ch = ui::channel();
    switch (ch.mode()) {
        case ui::Mode::terminal:
            ch.draw_line(terminal_line(s, KVTTimerRead()));
            return;
        case ui::Mode::frontend:
            if (s.progress.known && s.progress.shown) {
                ch.record("progress",
                          {std::to_string(s.progress.done), std::to_string(s.progress.total), s.text});
            } else {
                ch.record("status", {s.text});
            }
            return;
        case ui::Mode::plain:
            break;
    }
    if (s.progress.known && s.progress.shown) {
        // One line per tenth of the work.
        const int step = static_cast<int>(percent(s.progress) / 10);
        if (step == s.plain_last_step) return;
        s.plain_last_step = step;
        ch.write_line(s.text + " " + std::to_string(percent(s.progress)) + "%");
        s.plain_pending = false;
        return;
    }
    // For a text-only status, the step is reset so that the next progress call prints at once.
    s.plain_last_step = -1;
    // The same text as the last printed line is not printed again.
    if (ch.last_line_is(s.text)) {
        s.plain_pending = false;
        return;
    }
    const uint32_t now = KVTTimerRead();
    // After the first line, a text that arrives less than a second after the last printed one is
    // held back. Only the latest held text is kept, for flush or the next render.
    if (s.plain_printed_any && now - s.plain_last_ms < kPlainInterval) {
        s.plain_pending = true;
        return;
    }
    s.plain_printed_any = true;
    s.plain_last_ms = now;
    s.plain_pending = false;
    ch.write_line(s.text);
}

void flush(State& s) {
    if (!s.plain_pending) return;
    s.plain_pending = false;
    if (!ui::channel().last_line_is(s.text)) ui::channel().write_line(s.text);
}

}  // namespace fw::status
