// Dialog runner: the tool's job runs on a worker thread while the calling
// thread serves the user (Ctrl-C, front-end lines, the timer) until the job is
// done.
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "kvt_status.h"
#include "kvtutil/util/ui_channel.h"

namespace {

using fw::ui::Buttons;
using fw::ui::Reply;

// Second argument of every command callback made while the job runs, whatever the event.
constexpr int32_t kCancelCommand = 2;

// One process-wide state under lock: active lets only one dialog run at a time, the worker thread
// sets result and finished, and changed wakes the serving loop when the job ends or the timer
// changes.
struct Runner {
    std::mutex lock;
    std::condition_variable changed;
    bool active = false;
    bool finished = false;
    int32_t result = 0;
    std::string caption;
    std::string next_caption;
    KVTDialogFilter filter = nullptr;
    KVTDialogTimerCallback timer = nullptr;
    uint32_t timer_ms = 0;
    std::chrono::steady_clock::time_point next_tick;
};

Runner& runner() {
    static Runner instance;
    return instance;
}

KVTWindow dialog_handle() { return reinterpret_cast<KVTWindow>(&runner()); }

// An active dialog keeps its caption; otherwise the caption set last is used, or the program's
// short name when it is empty.
std::string current_caption() {
    Runner& r = runner();
    std::lock_guard guard(r.lock);
    if (r.active) return r.caption;
    return r.next_caption.empty() ? std::string(program_invocation_short_name) : r.next_caption;
}

}  // namespace

FW_API void KVTDialogSetCaption(const char* caption) FW_NOEXCEPT try {
    Runner& r = runner();
    std::lock_guard guard(r.lock);
    r.next_caption = caption ? caption : "";
    if (r.next_caption.size() > 255) r.next_caption.resize(255);
} catch (...) {
    // Out of memory: the next dialog keeps the caption it had.
}

FW_API void KVTDialogSetFilter(KVTDialogFilter filter) FW_NOEXCEPT {
    Runner& r = runner();
    std::lock_guard guard(r.lock);
    r.filter = filter;
}

FW_API void KVTDialogSetTimer(KVTDialogTimerCallback callback, uint32_t milliseconds) FW_NOEXCEPT {
    Runner& r = runner();
    std::lock_guard guard(r.lock);
    // Zero milliseconds turns the timer off; the first tick is one period from now, and the notify
    // makes a waiting loop recompute its wake time.
    r.timer = milliseconds ? callback : nullptr;
    r.timer_ms = milliseconds;
    r.next_tick = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    r.changed.notify_all();
}

FW_API int32_t KVTDialogInit(void* instance, KVTWindow owner, intptr_t value, int32_t show,
                             int32_t auto_close, KVTDialogWorker worker,
                             KVTDialogCommand command) FW_NOEXCEPT {
    (void)instance;
    (void)show;
    Runner& r = runner();
    fw::ui::Channel& ch = fw::ui::channel();
    ch.select(owner);
    // Read before locking, as current_caption takes the same non-recursive mutex.
    const std::string caption = current_caption();
    {
        std::lock_guard guard(r.lock);
        // A second dialog while one runs, or a missing worker, shows the failure and returns 0
        // without starting anything.
        if (r.active || !worker) {
            ch.message(caption, "Couldn't create window.", false);
            return 0;
        }
        r.active = true;
        r.finished = false;
        r.result = 0;
        r.caption = caption;
    }
    if (ch.mode() == fw::ui::Mode::frontend) {
        ch.record("dialog", {caption});
    } else {
        ch.write_line(caption);
    }
    ch.catch_interrupt(true);

    std::thread job;
    try {
        job = std::thread([&r, worker, value] {
            const int32_t result = worker(value, dialog_handle());
            std::lock_guard guard(r.lock);
            r.result = result;
            r.finished = true;
            r.changed.notify_all();
        });
    } catch (const std::system_error&) {
        ch.catch_interrupt(false);
        std::lock_guard guard(r.lock);
        r.active = false;
        ch.message(caption, "Couldn't create window.", false);
        return 0;
    }

    using Clock = std::chrono::steady_clock;
    bool closing = false;  // the user ended the dialog before the job was done
    for (;;) {
        bool finished = false;
        KVTDialogTimerCallback timer = nullptr;
        {
            std::unique_lock guard(r.lock);
            // The loop wakes at least every 50 ms, earlier for a due timer tick, and at once when
            // the job finishes.
            auto wake = Clock::now() + std::chrono::milliseconds(50);
            if (r.timer && r.next_tick < wake) wake = r.next_tick;
            r.changed.wait_until(guard, wake, [&] { return r.finished; });
            finished = r.finished;
            // The callback is taken under the lock but called after it is released, so it may call
            // KVTDialogSetTimer itself; the next tick counts from now, so a slow callback delays
            // ticks rather than piling them up.
            if (r.timer && Clock::now() >= r.next_tick) {
                timer = r.timer;
                r.next_tick = Clock::now() + std::chrono::milliseconds(r.timer_ms);
            }
        }
        if (finished) break;
        if (timer) timer(dialog_handle());
        const fw::ui::Event e = ch.poll_event();
        if (e == fw::ui::Event::none || closing) continue;
        // Closing is refused while the job runs; the tool hears it as Cancel.
        const int32_t answer = command ? command(dialog_handle(), kCancelCommand) : 1;
        // Only a cancel event answered with 0 sets closing; without a command callback the answer
        // is 1 and closing is never set.
        if (e == fw::ui::Event::cancel && answer == 0) closing = true;
    }
    job.join();

    int32_t result;
    {
        std::lock_guard guard(r.lock);
        result = r.result;
    }
    // The done line appears only when the user did not close the dialog, auto_close is 0 and the
    // job returned 0.
    if (!closing && auto_close == 0 && result == 0) {
        const std::string done = caption + " - Done!";
        if (ch.mode() == fw::ui::Mode::frontend) {
            ch.record("done", {done});
        } else {
            ch.write_line(done);
            ch.wait_done();
        }
    }
    if (ch.mode() == fw::ui::Mode::frontend) ch.record("end", {});
    ch.catch_interrupt(false);
    std::lock_guard guard(r.lock);
    r.active = false;
    return result;
}

FW_API int32_t KVTDialogAsk(const char* text, int32_t flags) FW_NOEXCEPT try {
    // Flags 32..63 give three buttons; the low five bits pick the default: 0 gives No, 2 with
    // three buttons gives Cancel, anything else Yes. Flags = 34 gives Yes/No/Cancel with Cancel as
    // default. Returns 1 for Yes, 0 for No, 2 otherwise.
    const bool three = flags >= 32 && flags <= 63;
    const Buttons buttons = three ? Buttons::yes_no_cancel : Buttons::yes_no;
    Reply def = Reply::yes;
    if ((flags & 31) == 0)
        def = Reply::no;
    else if ((flags & 31) == 2 && three)
        def = Reply::cancel;
    switch (fw::ui::channel().ask(current_caption(), text ? text : "", buttons, def)) {
        case Reply::yes:
            return 1;
        case Reply::no:
            return 0;
        default:
            return 2;
    }
} catch (...) {
    return 0;
}

FW_API int32_t KVTDialogMessage(const char* text, int32_t flags) FW_NOEXCEPT try {
    fw::ui::Channel& ch = fw::ui::channel();
    // Outside 32..63 only a message is shown and 0 returned; inside, OK/Cancel returns 0 for OK
    // and 2 otherwise, with Cancel as default when the low five bits are 2.
    if (!(flags >= 32 && flags <= 63)) {
        ch.message(current_caption(), text ? text : "", false);
        return 0;
    }
    const Reply def = (flags & 31) == 2 ? Reply::cancel : Reply::ok;
    return ch.ask(current_caption(), text ? text : "", Buttons::ok_cancel, def) == Reply::ok ? 0 : 2;
} catch (...) {
    return 2;
}
