// Plays one movie in a view: takes decoded frames from the decoder and shows
// each when the clock reaches its time, skipping late ones, and answers the
// keys. The clock, the view and the decoder are handed in, so a test can
// drive all three.
#pragma once

#include <cstdint>
#include <string>

#include "clock.h"
#include "decoder.h"
#include "keys.h"
#include "sdl_view.h"

namespace fw::orvoplay {

enum class Ending { kEnd, kNext, kCancel, kQuit, kFailed };

struct PlayStats {
    uint64_t shown = 0, skipped = 0;
    uint64_t left_out = 0;   // skipped without converting the picture
    uint64_t starved = 0;    // sample frames of silence for missing sound
    int64_t wall = 0;        // microseconds of playing, pauses left out
    int64_t end_drift = 0;   // clock minus due time when the last frame was shown
    int64_t worst_late = 0;  // latest a shown frame came, in microseconds
};

struct PlayResult {
    Ending ending = Ending::kEnd;
    PlayStats stats;
    std::string error;
};

struct PlaybackSettings {
    uint32_t rate_num = 0, rate_den = 1;  // the pace; 0: as fast as possible
    bool no_skip = false;
    bool keep_on_focus_loss = false;
    bool frame_caption = false;
    uint32_t disabled_keys = 0;
    std::string title;
    int64_t (*wall)() = system_micros;
};

// Pausing and resuming the sound with the clock; null when silent.
class SoundControl {
public:
    virtual ~SoundControl() = default;
    virtual void pause(bool paused) = 0;
    virtual uint64_t starved_frames() const = 0;
    // Whether the device has taken sound since it was let go.
    virtual bool started() const = 0;
};

class Playback {
public:
    Playback(Movie& movie, Decoder& decoder, View& view, MediaClock& clock, SoundControl* sound,
             PlaybackSettings settings);
    PlayResult run();

private:
    int64_t due(uint32_t frame) const;
    // Handles one event; true when playback ends with result_.ending set.
    bool handle(const ViewEvent& e);
    void set_paused(bool paused);
    bool move_to(int64_t frame, bool show_now);
    void show(DecodedFrame& f, int64_t now);
    // Waits for the next event up to `micros`; true when playback ends.
    bool wait(int64_t micros);

    Movie& movie_;
    Decoder& decoder_;
    View& view_;
    MediaClock& clock_;
    SoundControl* sound_;
    PlaybackSettings settings_;
    PlayResult result_;
    bool paused_ = false, focus_paused_ = false;
    int64_t last_shown_ = -1;
    int64_t paused_since_ = 0, paused_total_ = 0;
};

}  // namespace fw::orvoplay
