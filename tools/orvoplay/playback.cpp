// The display loop.
#include "playback.h"

#include <algorithm>

#include "frame_timing.h"

namespace fw::orvoplay {

namespace {
// wait() never blocks longer than this, so the keys are answered while a frame is not yet due.
constexpr int64_t kLongestWait = 10000;  // events are looked at at least this often (microseconds)
}

Playback::Playback(Movie& movie, Decoder& decoder, View& view, MediaClock& clock, SoundControl* sound,
                   PlaybackSettings settings)
    : movie_(movie),
      decoder_(decoder),
      view_(view),
      clock_(clock),
      sound_(sound),
      settings_(std::move(settings)) {}

// Due times follow the playback pace in settings_, which can differ from the movie's own rate.
int64_t Playback::due(uint32_t frame) const {
    return frame_time(frame, settings_.rate_num, settings_.rate_den);
}

void Playback::set_paused(bool paused) {
    // A repeated state returns here, so paused_since_ is not overwritten. paused_total_ adds up
    // the wall time spent paused, and run() subtracts it from stats.wall.
    if (paused == paused_) return;
    paused_ = paused;
    clock_.pause(paused);
    if (sound_) sound_->pause(paused);
    const int64_t t = settings_.wall();
    if (paused)
        paused_since_ = t;
    else
        paused_total_ += t - paused_since_;
}

// Decoding starts again at `frame`; with show_now its picture is shown at once
// (stepping while paused).
bool Playback::move_to(int64_t frame, bool show_now) {
    const uint32_t frames = movie_.info().frames;
    const auto target = static_cast<uint32_t>(std::clamp<int64_t>(frame, 0, frames - 1));
    // The clock is restarted at the target's due time before the decoder starts again from it.
    clock_.restart(due(target));
    if (!decoder_.start(target)) {
        result_.ending = Ending::kFailed;
        result_.error = decoder_.error();
        return false;
    }
    if (show_now) {
        // Waits up to two seconds for the target's picture. The clock is restarted again
        // afterwards, because the wait and the show took time.
        if (DecodedFrame* f = decoder_.front(2000000)) {
            if (f->has_picture) view_.show(f->pixels.data());
            last_shown_ = f->index;
            decoder_.pop();
            clock_.restart(due(target));  // the next frame follows a period later
        }
    }
    return true;
}

bool Playback::handle(const ViewEvent& e) {
    if (e.type == ViewEvent::kClose || e.type == ViewEvent::kInterrupt) {
        result_.ending = e.type == ViewEvent::kClose ? Ending::kQuit : Ending::kCancel;
        return true;
    }
    // Focus pauses only a playing movie, and focus_paused_ records that it did. Regaining focus
    // then resumes only a pause that focus itself caused.
    if (e.type == ViewEvent::kFocusLost && !settings_.keep_on_focus_loss && !paused_) {
        focus_paused_ = true;
        set_paused(true);
    }
    if (e.type == ViewEvent::kFocusGained && focus_paused_) {
        focus_paused_ = false;
        set_paused(false);
    }
    if (e.type != ViewEvent::kKey) return false;
    const KeyAction a = action_for(e.key, paused_, settings_.disabled_keys);
    // Before any frame has been shown, last_shown_ is -1, and moves start from frame 0.
    const int64_t here = std::max<int64_t>(last_shown_, 0);
    switch (a.action) {
        case Action::kTogglePause:
            set_paused(!paused_);
            // A key pause clears the mark, so regaining focus does not undo a pause the user
            // chose.
            focus_paused_ = false;
            return false;
        case Action::kNextMovie:
            result_.ending = Ending::kNext;
            return true;
        case Action::kCancel:
            result_.ending = Ending::kCancel;
            return true;
        case Action::kQuit:
            result_.ending = Ending::kQuit;
            return true;
        case Action::kFullScreen:
            view_.toggle_full_screen();
            return false;
        case Action::kStep:
            // A step ends playback only when move_to failed and has set kFailed.
            return !move_to(here + a.frames, true);
        case Action::kSeek: {
            if (settings_.rate_num == 0) return false;  // no time line when as fast as possible
            // Seconds are turned into frames at the pace and truncated. For example, 10 s at
            // 30000/1001 gives 300000 / 1001 = 299 frames.
            const int64_t frames = int64_t{a.seconds} * settings_.rate_num / settings_.rate_den;
            return !move_to(here + frames, false);
        }
        case Action::kNone:
            return false;
    }
    return false;
}

bool Playback::wait(int64_t micros) {
    // Rounds up to whole milliseconds, between 0 and 10. For example, 1500 µs gives 2 ms and 50000
    // µs gives 10 ms.
    const int ms = static_cast<int>(std::clamp<int64_t>((micros + 999) / 1000, 0, kLongestWait / 1000));
    return handle(view_.next_event(ms));
}

void Playback::show(DecodedFrame& f, int64_t now) {
    view_.show(f.pixels.data());
    ++result_.stats.shown;
    last_shown_ = f.index;
    const int64_t late = now - due(f.index);
    result_.stats.worst_late = std::max(result_.stats.worst_late, late);
    result_.stats.end_drift = late;
    if (settings_.frame_caption) {
        view_.set_title(settings_.title + " - frame " + std::to_string(f.index + 1) + " of " +
                        std::to_string(movie_.info().frames));
    }
}

PlayResult Playback::run() {
    view_.set_title(settings_.title);
    const uint32_t frames = movie_.info().frames;
    // With a zero rate, frames are shown as soon as they are decoded, with no clock waits or
    // skips.
    const bool fast = settings_.rate_num == 0;
    if (!decoder_.start(0)) {
        result_.ending = Ending::kFailed;
        result_.error = decoder_.error();
        return result_;
    }
    // The clock starts with the first picture ready, so the sound's start
    // is not played as a gap.
    decoder_.front(2000000);
    clock_.restart(0);
    bool ended = false;
    if (sound_) {
        // Playing starts when the device takes its first sound, which can
        // be up to a device block after it is let go.
        sound_->pause(false);
        // Waits at most half a second, answering events, while the clock still reads 0 and the
        // device has not taken sound.
        const int64_t give_up = settings_.wall() + 500000;
        while (!ended && clock_.now() == 0 && !sound_->started() && settings_.wall() < give_up)
            ended = handle(view_.next_event(1));
    }
    const int64_t started = settings_.wall();
    while (!ended) {
        if (paused_) {
            if (wait(kLongestWait)) break;
            continue;
        }
        DecodedFrame* f = decoder_.front(0);
        if (!f) {
            if (decoder_.finished()) {
                if (const std::string error = decoder_.error(); !error.empty()) {
                    result_.ending = Ending::kFailed;
                    result_.error = error;
                    break;
                }
                // The last frame keeps its time on screen, and the sound its tail.
                const int64_t end = fast ? 0 : due(frames);
                const int64_t now = clock_.now();
                if (now >= end) break;
                if (wait(end - now)) break;
                continue;
            }
            // Answers the events first, then waits up to 2 ms for a frame before looping.
            if (handle(view_.next_event(0))) break;
            f = decoder_.front(2000);
            if (!f) continue;
        }
        if (fast) {
            // A fast frame is shown as if at its own due time, so its lateness is 0.
            if (f->has_picture) show(*f, due(f->index));
            decoder_.pop();
            if (handle(view_.next_event(0))) break;
            continue;
        }
        const int64_t now = clock_.now();
        // The frame's slot: its due time, its period up to the next frame, and whether it is the
        // last frame.
        const FrameSlot slot{due(f->index), due(f->index + 1) - due(f->index), f->index + 1 == frames};
        const FrameDecision d = decide_frame(slot, now, settings_.no_skip);
        if (d.action == FrameAction::kWait) {
            if (wait(d.wait)) break;
            continue;
        }
        // A frame chosen for showing without a picture is counted as skipped.
        if (d.action == FrameAction::kShow && f->has_picture) {
            show(*f, now);
        } else {
            ++result_.stats.skipped;
        }
        decoder_.pop();
        if (handle(view_.next_event(0))) break;
    }
    // Resuming first adds any open pause to paused_total_ before the sound is paused for good.
    set_paused(false);
    if (sound_) {
        sound_->pause(true);
        result_.stats.starved = sound_->starved_frames();
    }
    decoder_.stop();
    result_.stats.left_out = decoder_.pictures_left_out();
    result_.stats.wall = settings_.wall() - started - paused_total_;
    return result_;
}

}  // namespace fw::orvoplay
