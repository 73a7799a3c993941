// Status services: one status per process, shown through the user channel.
#include <cstring>
#include <string>

#include "common/runtime/runtime.h"
#include "kvt_status.h"
#include "kvtutil/util/status_state.h"
#include "kvtutil/util/ui_channel.h"

namespace {

using fw::status::State;
using fw::ui::Buttons;
using fw::ui::Reply;

// Asked by StatusDoCancel with No as the default; the same text followed by the answer then
// becomes the status text.
constexpr const char* kCancelQuestion = "Do you want to cancel?";

// The handle is the address of the single status record, so every call returns the same value for
// the life of the process.
KVTWindow status_handle() { return reinterpret_cast<KVTWindow>(&fw::status::state()); }

// Drops the open status: it gives back its Ctrl-C hold if it took one, and ends any drawn terminal
// line so that later output starts on a fresh line. Caption, text and cancel state are left for
// StatusOpen to reset.
void forget(State& s) {
    if (s.interrupt_held) fw::ui::channel().catch_interrupt(false);
    s.interrupt_held = false;
    s.exists = false;
    s.visible = false;
    fw::ui::channel().end_line();
}

// The question and its answer become the status text.
void record_answer(State& s, const char* question, bool yes) {
    std::string text = question ? question : "";
    text += yes ? " Yes." : " No.";
    fw::status::set_text(s, text.c_str());
    s.progress.shown = false;
    fw::status::render(s);
}

}  // namespace

// Stores the values that StatusOpen carries across its reset. The owner decides the presentation
// at the first select: a nonzero owner means front-end records.
FW_API void* StatusInit(void* instance, KVTWindow owner, int32_t never_wait) FW_NOEXCEPT {
    State& s = fw::status::state();
    s.instance = instance;
    s.owner = owner;
    s.never_wait = never_wait != 0;
    fw::ui::channel().select(owner);
    return instance;
}

FW_API int32_t StatusOpen(const char* caption, const char* subtitle, StatusCancelCallback cancel) FW_NOEXCEPT
    try {
    State& s = fw::status::state();
    // Reopening without a close first releases the previous status's Ctrl-C hold, so the hold
    // count does not grow.
    if (s.exists) forget(s);
    fw::ui::channel().select(s.owner);
    const KVTWindow owner = s.owner;
    void* instance = s.instance;
    const bool never_wait = s.never_wait;
    // Every other field goes back to its default, so cancel flags, progress and plain-line
    // throttling from an earlier status do not carry over.
    s = State{};
    s.instance = instance;
    s.owner = owner;
    s.never_wait = never_wait;
    s.registered = true;
    s.exists = true;
    s.caption = caption ? caption : "";
    s.subtitle = subtitle ? subtitle : "";
    if (s.subtitle.size() > 255) s.subtitle.resize(255);
    s.cancel = cancel;
    // The status is not visible yet. The first StatusSet or StatusProgress shows it, so an open
    // with no later output prints no header.
    fw::status::set_text(s, "Loading...");
    fw::ui::Channel& ch = fw::ui::channel();
    // From here a Ctrl-C only sets a flag, which StatusCheck turns into a close request; forget
    // releases the hold.
    ch.catch_interrupt(true);
    s.interrupt_held = true;
    if (ch.mode() == fw::ui::Mode::frontend) ch.record("open", {s.caption, s.subtitle});
    return 1;
} catch (...) {
    return 0;
}

// Returns 1 only when the user confirmed a close request, from the front end or a Ctrl-C. A cancel
// request runs the callback but keeps the status. Returns 0 when no status is open.
FW_API int32_t StatusCheck(void) FW_NOEXCEPT try {
    State& s = fw::status::state();
    if (!s.exists) return 0;
    bool quit = false;
    for (;;) {
        const fw::ui::Event e = fw::ui::channel().poll_event();
        if (e == fw::ui::Event::none) break;
        if (e == fw::ui::Event::cancel) {
            // A confirmed cancel runs the callback but does not end the status; the loop goes on
            // reading events.
            StatusDoCancel();
        } else if (StatusDoCancel()) {
            quit = true;  // a confirmed close ends the status
            break;
        }
        // The cancel callback may close the status; then there is nothing left to forget.
        if (!s.exists) return 0;
    }
    if (!quit) return 0;
    forget(s);
    return 1;
} catch (...) {
    return 0;
}

// Returns StatusCheck's result, so a caller learns of a confirmed close at each update.
FW_API int32_t StatusSet(const char* text) FW_NOEXCEPT try {
    State& s = fw::status::state();
    if (!s.exists) return 0;
    fw::status::show(s);
    fw::status::set_text(s, text);
    // Turns off the bar: the text alone is drawn until the next StatusProgress, which then starts
    // a new rate series.
    s.progress.known = false;
    fw::status::render(s);
    return StatusCheck();
} catch (...) {
    return 0;
}

FW_API int32_t StatusProgress(const char* text, uint64_t done, uint64_t total) FW_NOEXCEPT try {
    State& s = fw::status::state();
    if (!s.exists) return 0;
    // A zero total has no fraction, so the call acts as StatusSet.
    if (total == 0) return StatusSet(text);
    fw::status::show(s);
    fw::status::set_text(s, text);
    if (done > total) done = total;
    auto& p = s.progress;
    // Example: after 80 of 100, a call with 10 restarts the series at the current time and at 10,
    // so rate and time left are measured from there.
    if (!p.known || done < p.done) {  // a new run of progress calls
        p.series_start_ms = KVTTimerRead();
        p.series_start_done = done;
    }
    p.known = true;
    p.shown = true;
    p.done = done;
    p.total = total;
    fw::status::render(s);
    return StatusCheck();
} catch (...) {
    return 0;
}

// Only the low byte of is_error counts, so 256 is not an error.
FW_API int32_t StatusMessageTitle(const char* text, const char* caption, int32_t is_error) FW_NOEXCEPT try {
    State& s = fw::status::state();
    fw::ui::channel().message(caption ? caption : "", text ? text : "", (is_error & 0xFF) != 0);
    // On a terminal the message ended the drawn status line, so the status is drawn again below
    // it.
    if (s.exists && s.visible && fw::ui::channel().mode() == fw::ui::Mode::terminal) fw::status::render(s);
    return StatusCheck();
} catch (...) {
    return 0;
}

FW_API int32_t StatusMessage(const char* text, int32_t is_error) FW_NOEXCEPT try {
    State& s = fw::status::state();
    // Without an open status the caption is empty.
    const std::string caption = s.exists ? s.caption : std::string();
    return StatusMessageTitle(text, caption.c_str(), is_error);
} catch (...) {
    return 0;
}

// Returns 1 for Yes. The answer becomes the status text, for example "Overwrite? Yes.", shown
// without the bar.
FW_API uint8_t StatusAsk(const char* question, int32_t default_no) FW_NOEXCEPT try {
    State& s = fw::status::state();
    const std::string caption = s.exists ? s.caption : std::string();
    const Reply def = (default_no & 0xFF) ? Reply::no : Reply::yes;
    const bool yes =
        fw::ui::channel().ask(caption, question ? question : "", Buttons::yes_no, def) == Reply::yes;
    record_answer(s, question, yes);
    StatusCheck();
    return yes ? 1 : 0;
} catch (...) {
    return 0;
}

FW_API int32_t StatusDoCancel(void) FW_NOEXCEPT try {
    State& s = fw::status::state();
    // Every request is counted, including those after a confirmed cancel.
    ++s.cancel_requests;
    // Once a cancel is confirmed, the question is not asked again and the callback does not run
    // again.
    if (s.cancelled) return 1;
    const std::string caption = s.exists ? s.caption : std::string();
    fw::ui::Channel& ch = fw::ui::channel();
    const bool yes = ch.ask(caption, kCancelQuestion, Buttons::yes_no, Reply::no) == Reply::yes;
    ch.clear_interrupt();  // a Ctrl-C typed while the question was up is answered by it
    record_answer(s, kCancelQuestion, yes);
    if (yes) {
        s.cancelled = true;
        if (s.cancel) s.cancel();
    }
    return s.cancelled ? 1 : 0;
} catch (...) {
    return 0;
}

// While the status is shown, its own handle stands for it; otherwise, and after a close, the owner
// given to StatusInit is returned.
FW_API KVTWindow StatusGetHWND(void) FW_NOEXCEPT {
    const State& s = fw::status::state();
    return s.exists && s.visible ? status_handle() : s.owner;
}

// Returns 0 when no StatusOpen came since the last close. A status the user already closed through
// StatusCheck still returns 1 but sends no summary.
FW_API int32_t StatusClose(int32_t wait) FW_NOEXCEPT try {
    State& s = fw::status::state();
    if (!s.registered) return 0;
    fw::ui::Channel& ch = fw::ui::channel();
    if (s.exists) {
        // A plain status line held back by the throttle is printed before the status goes away.
        fw::status::flush(s);
        if (s.owner != 0) {
            const std::string text = fw::status::summary(s);
            // The length includes the terminating zero.
            CopyData(s.owner, status_handle(), KVT_STATUS_SUMMARY_TAG, static_cast<uint32_t>(text.size() + 1),
                     text.c_str());
        }
        // Waiting needs a visible status and is turned off for the whole process by a nonzero
        // never_wait in StatusInit.
        const bool waits = !s.never_wait && wait != 0 && s.visible;
        if (ch.mode() == fw::ui::Mode::frontend) ch.record("close", {waits ? "1" : "0"});
        ch.end_line();
        if (waits) {
            // Set before waiting, so any StatusDoCancel from here on returns 1 without asking.
            s.cancelled = true;
            ch.wait_done();
        }
        forget(s);
    }
    s.registered = false;
    return 1;
} catch (...) {
    return 0;
}
