// The player: plays movies one after another in a window with their sound.
// Orvo and Zembra movies are read by their readers, every other input through
// a frame source.
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "arg_line.h"
#include "kvt_status.h"
#include "movie.h"
#include "options.h"
#include "playback.h"
#include "player.h"
#include "report.h"
#include "sdl_sound.h"
#include "sdl_view.h"

namespace {

using namespace fw::orvoplay;

// 130 is the exit status for a cancelled run; a failure gives 1.
constexpr int kExitFailure = 1, kExitCancelled = 130;
// Pixels of the largest picture shown (8192 x 8192): the decoded pictures
// queue up, and no window shows more.
constexpr uint64_t kLargestPicture = uint64_t{8192} * 8192;

// Started by the front end (/#): reports travel as its records.
bool g_front_end = false;

// User plus system CPU time of the process, in microseconds.
int64_t cpu_micros() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (int64_t{u.ru_utime.tv_sec} + u.ru_stime.tv_sec) * 1000000 + u.ru_utime.tv_usec +
           u.ru_stime.tv_usec;
}

const char* caption(const Options& o) {
    return o.set == SwitchSet::kZembra ? "Zembra Player" : "Orvo Player";
}

// Connects a sound device and its queue to Playback. The device counts as started once its clock
// has counted any samples.
class DeviceControl final : public SoundControl {
public:
    DeviceControl(SoundDevice& device, SoundQueue& queue) : device_(device), queue_(queue) {}
    void pause(bool paused) override { device_.pause(paused); }
    uint64_t starved_frames() const override { return queue_.starved_frames(); }
    bool started() const override { return device_.clock().samples() > 0; }

private:
    SoundDevice& device_;
    SoundQueue& queue_;
};

uint64_t file_bytes(const MovieName& name) {
    struct stat st {};
    // Gives 0 when stat fails or the offset lies past the end of the file.
    if (::stat(name.path.c_str(), &st) != 0 || static_cast<uint64_t>(st.st_size) < name.offset) return 0;
    return static_cast<uint64_t>(st.st_size) - name.offset;
}

// The simulated drive of /m, its buffer from /e or one second of reading.
std::optional<ReadSpeed> read_speed(const Options& o, const MovieName& name) {
    if (!o.read_speed) return std::nullopt;
    // Without /e, the buffer is one second of reading rounded up to a multiple of 16384. For
    // example, 100000 bytes a second gives 114688.
    const uint64_t buffer = o.read_ahead ? *o.read_ahead : (*o.read_speed + 16383) / 16384 * 16384;
    ReadSpeed speed(*o.read_speed, buffer, !o.no_prefill, file_bytes(name), system_micros());
    // The open waits for the read-ahead to fill.
    const int64_t wait = speed.ready_at_open() - system_micros();
    // Sleeps until the simulated read-ahead would be full.
    if (wait > 0) std::this_thread::sleep_for(std::chrono::microseconds(wait));
    return speed;
}

// Pictures decoded ahead: a third of a second of the movie, so that movies
// whose sound comes with each frame (and not ahead of it) keep the sound
// device fed; 4 to 16 pictures and at most 128 MB of them.
uint32_t queue_depth(const MovieInfo& info, uint32_t rate_num, uint32_t rate_den) {
    // A third of a second of frames, rounded up. For example, 30000/1001 gives (30000 + 3002) /
    // 3003 = 10, and 25/1 gives 9. The fast pace takes 4.
    const uint64_t third =
        rate_num ? (uint64_t{rate_num} + 3 * uint64_t{rate_den} - 1) / (3 * uint64_t{rate_den}) : 4;
    const uint64_t bytes = std::max<uint64_t>(1, uint64_t{info.width} * info.height * 4);
    // How many pictures fit in 128 MB, but at least 2. For example, 1920x1080 pictures fit 16
    // times, and 4096x4096 pictures only 2. This limit can bring the depth below 4.
    const uint64_t fit = std::max<uint64_t>(2, (uint64_t{128} << 20) / bytes);
    return static_cast<uint32_t>(std::min({std::clamp<uint64_t>(third, 4, 16), fit}));
}

// Adds up the passes and movies, and holds the exit status and whether to stop.
struct Totals {
    PlayStats stats;
    int status = 0;
    bool stop = false;
};

void say(const Options& o, const std::string& text, bool error) {
    StatusMessageTitle(text.c_str(), caption(o), error ? 1 : 0);
}

void report(const std::string& line) {
    // Reports go to the front end as status records, or else to stdout.
    if (g_front_end)
        StatusSet(line.c_str());
    else
        std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

struct Rate {
    uint32_t num = 0, den = 1;  // 0: as fast as possible
};

// The pace frames are due at: the movie's, the forced one, or none.
Rate pace_of(const Options& o, const MovieInfo& info) {
    // A forced pace wins; the fast pace has a zero rate.
    if (o.pace == Pace::kForced) return {o.rate_num, o.rate_den};
    if (o.pace == Pace::kFast) return {0, 1};
    return {info.rate_num, info.rate_den};
}

DecoderSettings decoder_settings(const Options& o, const MovieName& name, const MovieInfo& info, Rate pace,
                                 const MediaClock& clock, SoundQueue* sound) {
    DecoderSettings ds;
    ds.threaded = !o.decode_on_main;
    ds.queue_frames = queue_depth(info, pace.num, pace.den);
    ds.no_skip = o.no_skip;
    // The clock is handed to the decoder only when frames have due times.
    ds.clock = pace.num ? &clock : nullptr;
    ds.rate_num = pace.num;
    ds.rate_den = pace.den;
    ds.sound = sound;
    ds.read_speed = read_speed(o, name);
    return ds;
}

PlaybackSettings playback_settings(const Options& o, const MovieName& name, Rate pace) {
    PlaybackSettings ps;
    ps.rate_num = pace.num;
    ps.rate_den = pace.den;
    ps.no_skip = o.no_skip;
    ps.keep_on_focus_loss = o.keep_on_focus_loss;
    ps.frame_caption = o.frame_caption;
    ps.disabled_keys = o.disabled_keys;
    ps.title = std::string(caption(o)) + " - " + name.shown;
    return ps;
}

void add_up(const Options& o, const MovieName& name, const PlayResult& r, Totals& totals);

// The order of steps matters: open the movie, check its size, set the view, open the sound device,
// choose the clock, build the decoder and play. Each failure before playing sets the exit status
// and returns.
void play_one(const Options& o, const MovieName& name, View& view, Totals& totals) {
    std::string error;
    std::unique_ptr<Movie> movie = open_movie(name, o, error);
    if (!movie) {
        say(o, error, true);
        totals.status = kExitFailure;
        return;
    }
    const MovieInfo& info = movie->info();
    // Rejects empty pictures and any larger than 8192 x 8192.
    if (info.width == 0 || info.height == 0 || uint64_t{info.width} * info.height > kLargestPicture) {
        say(o,
            "The pictures of " + name.shown + " (" + std::to_string(info.width) + "x" +
                std::to_string(info.height) + ") are too large to show.",
            true);
        totals.status = kExitFailure;
        return;
    }
    if (!view.set_picture(info.width, info.height, info.display_width, info.display_height, error)) {
        say(o, error, true);
        totals.status = kExitFailure;
        return;
    }
    const Rate pace = pace_of(o, info);

    SoundQueue queue(info.sound.channels);
    std::unique_ptr<SoundDevice> device;
    // Sound plays only at the movie's own pace. A device that fails to open is a warning, and the
    // movie plays silent.
    if (info.sound.rate && o.pace == Pace::kMovie) {
        device = SoundDevice::open(info.sound, queue, error);
        if (!device) say(o, error + " " + name.shown + " plays without sound.", false);
    }
    StopwatchClock stopwatch;
    // With sound, pictures follow the device's clock; without it, a stopwatch.
    MediaClock& clock = device ? static_cast<MediaClock&>(device->clock()) : stopwatch;
    std::optional<DeviceControl> control;
    if (device) control.emplace(*device, queue);

    Decoder decoder(*movie, decoder_settings(o, name, info, pace, clock, device ? &queue : nullptr));
    const PlaybackSettings ps = playback_settings(o, name, pace);

    // The CPU time covers run() only, not opening the movie or the device.
    const int64_t cpu_before = cpu_micros();
    Playback playback(*movie, decoder, view, clock, control ? &*control : nullptr, ps);
    const PlayResult r = playback.run();
    const int64_t cpu = cpu_micros() - cpu_before;

    if (o.summary) report(summary_line(name.shown, r.stats, pace.num, pace.den));
    if (o.statistics) report(statistics_line(name.shown, r.stats, info, cpu));
    add_up(o, name, r, totals);
}

void add_up(const Options& o, const MovieName& name, const PlayResult& r, Totals& totals) {
    // Only frame counts and wall time are added up across movies.
    totals.stats.shown += r.stats.shown;
    totals.stats.skipped += r.stats.skipped;
    totals.stats.wall += r.stats.wall;
    switch (r.ending) {
        case Ending::kFailed:
            say(o, r.error + " Playback of " + name.shown + " ended.", true);
            // A failed movie sets the exit status but does not stop the movies after it.
            totals.status = kExitFailure;
            break;
        case Ending::kCancel:
            totals.status = kExitCancelled;
            totals.stop = true;
            break;
        case Ending::kQuit:
            totals.stop = true;
            break;
        case Ending::kEnd:
        case Ending::kNext:
            break;
    }
}

int run(const Options& o) {
    std::string error;
    if (!start_media(!o.sound_only, error)) {
        say(o, error, true);
        return kExitFailure;
    }
    if (o.read_ahead && !o.read_speed && o.set == SwitchSet::kOrvo) {
        std::fprintf(
            stderr,
            "orvoplay: /e sizes the read-ahead of the simulated drive (/m); without /m the Orvo reader "
            "sizes its own buffer.\n");
    }
    WindowSettings ws;
    ws.style = o.style;
    ws.on_top = o.on_top;
    ws.hide_cursor = o.hide_cursor;
    ws.x = o.x, ws.y = o.y, ws.width = o.width, ws.height = o.height;
    ws.fullscreen_width = o.fullscreen_width;
    ws.fullscreen_height = o.fullscreen_height;
    Totals totals;
    {
        // The view lives in this scope, so it is closed before stop_media.
        std::unique_ptr<View> view = o.sound_only ? View::open_without_window() : View::open(ws, error);
        if (!view) {
            say(o, error, true);
            stop_media();
            return kExitFailure;
        }
        if (g_front_end) StatusOpen(caption(o), o.movies.front().shown.c_str(), nullptr);
        for (const std::string& note : o.notes) {
            std::fprintf(stderr, "orvoplay: %s\n", note.c_str());
            if (g_front_end) StatusSet(note.c_str());
        }
        // A play count of 0 repeats the list until a movie stops the run.
        for (uint32_t pass = 0; !totals.stop && (o.plays == 0 || pass < o.plays); ++pass) {
            const uint64_t shown_before = totals.stats.shown + totals.stats.skipped;
            for (const MovieName& name : o.movies) {
                play_one(o, name, *view, totals);
                if (totals.stop) break;
            }
            // Nothing could be played: looping on would only repeat the messages.
            if (totals.stats.shown + totals.stats.skipped == shown_before) break;
        }
        const std::string all = "All: " + std::to_string(totals.stats.shown) + " frames shown, " +
                                std::to_string(totals.stats.skipped) + " skipped";
        // The "All" line is reported only when there is more than one movie or more than one pass.
        if (o.summary && (o.movies.size() > 1 || o.plays != 1)) report(all);
        // The front end's summary record carries the last status text.
        if (g_front_end) {
            if (!o.summary) StatusSet(all.c_str());
            StatusClose(0);
        }
    }
    stop_media();
    return totals.status;
}

}  // namespace

namespace fw::orvoplay {

int run_player(int argc, const char* const* argv, const char* program) {
    for (int i = 1; i < argc; ++i) {
        // Help is looked for before parsing, so it works even on a command line that would fail to
        // parse.
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h") || !std::strcmp(argv[i], "/?")) {
            print_usage(stdout, program);
            return 0;
        }
    }
    fw::tools::ArgLine line;
    std::string error;
    if (!fw::tools::read_arg_line(argc, argv, line, error)) return usage_error(error, program);
    Options o;
    if (!read_options(line, is_zembra_name, o, error)) return usage_error(error, program);
    // A nonzero owner on the argument line means a front end started the player.
    g_front_end = line.owner != 0;
    return run(o);
}

}  // namespace fw::orvoplay
