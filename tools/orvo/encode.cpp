// One compression run: reads the input, hands its frames to an encoder
// session and reports progress, cancellation and the result. Files of every
// kind are read through a frame source; a YUV4MPEG2 stream arriving through
// standard input or a named pipe is read as it comes, so that it is
// compressed while it arrives.
#include "encode.h"

#include <sys/stat.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "common/format/publish_file.h"
#include "hints.h"
#include "kvt_input.h"
#include "kvt_status.h"
#include "kvt_strings.h"
#include "kvtutil/input/y4m/y4m.h"
#include "kvtutil/input/y4m/y4m_pixels.h"
#include "orvomake.h"
#include "picture_ops.h"
#include "tools/common/handles.h"

namespace fw::orvo {

namespace {

using tools::y4m::Reader;

constexpr const char* kCaption = "Orvo Compressor";
// Highest frame number used (the frame sources' "whole file" end); it keeps the
// session's frame index within bounds.
constexpr uint64_t kLastFrame = 16777215;
// Bytes of standard input between two status updates while it is copied.
constexpr uint64_t kSpoolReportBytes = uint64_t{8} << 20;

// ---- Cancellation -------------------------------------------------------------

// Set by SIGINT and SIGTERM where the status services do not take Ctrl-C
// themselves (no terminal and no front end), and by the status's cancel.
volatile std::sig_atomic_t g_signalled = 0;
volatile std::sig_atomic_t g_status_cancel = 0;

extern "C" void on_signal(int sig) {
    if (g_signalled) {
        // A second signal ends the program the usual way.
        std::signal(sig, SIG_DFL);
        std::raise(sig);
        return;
    }
    g_signalled = 1;
}

void on_status_cancel() { g_status_cancel = 1; }

bool cancel_requested() { return g_signalled || g_status_cancel; }

void install_signal_handlers() {
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a blocked read returns and sees the request
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// ---- Messages -----------------------------------------------------------------

void error_message(const std::string& text) { StatusMessage(text.c_str(), 1); }
void notice(const std::string& text) { StatusMessage(text.c_str(), 0); }

std::string comma(uint64_t v) {
    char buffer[32];
    return CommaNum(buffer, v);
}

std::string clock_text(uint64_t seconds) {
    char buffer[32];
    if (seconds >= 3600) {
        std::snprintf(buffer, sizeof buffer, "%llu:%02u:%02u",
                      static_cast<unsigned long long>(seconds / 3600),
                      static_cast<unsigned>(seconds / 60 % 60), static_cast<unsigned>(seconds % 60));
    } else {
        std::snprintf(buffer, sizeof buffer, "%u:%02u", static_cast<unsigned>(seconds / 60),
                      static_cast<unsigned>(seconds % 60));
    }
    return buffer;
}

// ---- The run ------------------------------------------------------------------

struct Run {
    Run(const Options& o, intptr_t w) : options(o), owner(w) {}
    const Options& options;
    intptr_t owner = 0;
    Reader reader;                         // a streamed Y4M input
    tools::SourceHandle source;            // any other input
    uint32_t in_width = 0, in_height = 0;  // the input picture
    bool mono = false;                     // the input has no colour
    uint32_t rate_num = 0, rate_den = 1;
    uint32_t first = 1;              // first input frame used (1-based)
    uint32_t frames = 0;             // frames announced to the session
    uint32_t width = 0, height = 0;  // picture handed to the session
    Budget budget;
    HintFile hints;
    std::vector<Budget> hint_budgets;  // one per hint
    uint32_t started = 0;              // frames whose compression began
    bool session_reported = false;
    uint32_t start_ms = 0;
    std::string summary;  // for standard output, without a front end
};

Run* g_run = nullptr;

void report_progress(Run& r, uint32_t frame, uint64_t bytes) {
    const uint32_t now = KVTTimerRead();
    const double seconds = (now - r.start_ms) / 1000.0;
    std::string text = "Frame " + std::to_string(frame + 1) + " of " + std::to_string(r.frames);
    if (frame > 0 && seconds > 0.0) {
        const double fps = frame / seconds;
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, ", %.1f frames/s, ", fps);
        text += buffer;
        text += clock_text(static_cast<uint64_t>(std::llround((r.frames - frame) / fps))) + " left";
    }
    text += ", " + comma(bytes) + " bytes";
    StatusProgress(text.c_str(), frame, r.frames);
}

int32_t session_callback(int32_t kind, OrvoMakeSession* session, const char* text) {
    Run& r = *g_run;
    if (kind == ORVOMAKE_MESSAGE) {
        r.session_reported = true;
        error_message(text ? text : "");
        return 0;
    }
    if (session && OrvoMakeStatusOf(session)->current_frame >= 0) {
        ++r.started;
        const OrvoMakeStatus& status = *OrvoMakeStatusOf(session);
        report_progress(r, static_cast<uint32_t>(status.current_frame), status.file_length);
    } else {
        StatusCheck();
    }
    return cancel_requested() ? 1 : 0;
}

// ---- Frame sources ------------------------------------------------------------

constexpr const char* kReadingText = "Reading";

// Messages of the frame source: errors and warnings for the user, progress
// lines of its own (skipping, work-arounds) on the status line; its per-frame
// progress lines are left out (the compressor reports its own).
uint8_t source_message(const char* text, uint32_t kind) {
    const std::string t = text ? text : "";
    if (kind == MESSAGE_ERROR) {
        error_message(t);
    } else if (kind == MESSAGE_WARNING) {
        notice(t);
    } else if (!t.starts_with(std::string(kReadingText) + " frame ")) {
        StatusSet(t.c_str());
    }
    return cancel_requested() ? 1 : 0;
}

bool is_stream(const std::string& input) {
    struct stat st {};
    return input == "-" || (::stat(input.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
}

// True when a YUV4MPEG2 file says it holds no colour (Cmono).
bool y4m_without_colour(const std::string& input) {
    Reader y4m;
    std::string error;
    return y4m.open(input, error) && y4m.header().chroma == tools::y4m::Chroma::mono;
}

// Alpha, the scaling quality (the hundreds of /z) and the de-interlace choice.
uint32_t source_flags(const Options& o) {
    uint32_t flags = o.alpha ? GFILE_ALPHA : 0;
    if (o.scaling_type == 1) flags |= GFILE_BILINEAR;
    if (o.scaling_type == 2) flags |= GFILE_NEAREST;
    if ((o.deinterlace & 7) == 1) flags |= GFILE_EVEN_LINES;
    if ((o.deinterlace & 7) == 2) flags |= GFILE_ODD_LINES;
    if (o.deinterlace & 8) flags |= GFILE_BLENDED;
    return flags;
}

bool open_source(Run& r) {
    const Options& o = r.options;
    const uint32_t end = o.end ? o.end : static_cast<uint32_t>(kLastFrame);
    r.source.reset(GFileOpen(o.input.c_str(), source_flags(o), o.force_rate ? o.force_num : 0,
                             o.force_rate ? o.force_den : 0, o.adjust_rate ? o.adjust_num : 0,
                             o.adjust_rate ? o.adjust_den : 0, o.scale_width, o.scale_height, o.crop_x,
                             o.crop_y, o.crop_width, o.crop_height, o.start, end, 0, 0, 256, 0, 0, 0, nullptr,
                             kReadingText, source_message));
    if (!r.source) return false;  // it said why
    const FrameSource& fs = *r.source;
    if (o.alpha && !fs.has_alpha) {
        error_message("The input has no alpha plane: /z1000 (and above) can't be used with it.");
        return false;
    }
    if (o.start > fs.total_frames) {
        error_message("The start frame " + std::to_string(o.start) + " is past the end of the input (" +
                      std::to_string(fs.total_frames) + " frames).");
        return false;
    }
    r.in_width = fs.output_width;
    r.in_height = fs.output_height;
    r.mono = fs.kind == FRAME_SOURCE_Y4M && y4m_without_colour(fs.file_name);
    r.rate_num = fs.adjust_num;
    r.rate_den = fs.adjust_den;
    r.first = 1;
    r.frames = fs.output_frame_count;
    return true;
}

bool pick_rate(Run& r) {
    const auto& h = r.reader.header();
    if (r.options.force_rate) {
        r.rate_num = r.options.force_num;
        r.rate_den = r.options.force_den;
    } else if (h.has_rate) {
        r.rate_num = h.rate_num;
        r.rate_den = h.rate_den;
    } else {
        error_message("The input gives no frame rate (F): give one with /f, for example /f25.");
        return false;
    }
    GCDNums(&r.rate_num, &r.rate_den);
    return true;
}

// "1 frame", "2 frames".
std::string frames_text(uint64_t n) { return std::to_string(n) + (n == 1 ? " frame" : " frames"); }

std::string ending_text(Reader::Result ending, uint64_t whole) {
    const std::string next = std::to_string(whole + 1);
    switch (ending) {
        case Reader::Result::truncated:
            return "The input ends inside frame " + next + ": " + (whole == 1 ? "the frame" : "the frames") +
                   " before it " + (whole == 1 ? "is" : "are") + " used.";
        case Reader::Result::bad_frame:
            return "Frame " + next + " of the input does not start with FRAME: the input is damaged there.";
        case Reader::Result::io_error:
            return "Error reading frame " + next + " of the input.";
        default:
            return {};
    }
}

// Decides how many frames the session gets. A pipe without an end frame is
// first copied to a temporary file so that its frames can be counted.
bool measure(Run& r) {
    const Options& o = r.options;
    r.first = o.start ? o.start : 1;
    if (r.first > kLastFrame) {
        error_message("The start frame " + std::to_string(r.first) +
                      " is past the last frame that can be used (" + std::to_string(kLastFrame) + ").");
        return false;
    }
    uint64_t last = o.end ? o.end : UINT64_MAX;
    if (!r.reader.seekable() && o.end == 0) {
        StatusSet("Reading standard input...");
        std::string error;
        const bool ok = r.reader.spool(
            [next = kSpoolReportBytes](uint64_t bytes) mutable {
                if (bytes >= next) {
                    StatusSet(("Reading standard input: " + comma(bytes) + " bytes").c_str());
                    next = bytes + kSpoolReportBytes;
                }
                return !cancel_requested();
            },
            error);
        if (!ok) {
            if (!error.empty()) error_message(error);
            return false;
        }
    }
    if (r.reader.seekable()) {
        uint64_t total = 0;
        Reader::Result ending = Reader::Result::end;
        std::string error;
        // Counting stops one frame past what can be used, so that a longer
        // input is still noticed.
        if (!r.reader.count_frames(total, ending, error, std::min<uint64_t>(last, kLastFrame + 1))) {
            error_message(error);
            return false;
        }
        // A clip that merely stops early keeps its whole frames; a damaged
        // frame marker inside it means the rest cannot be trusted.
        if (ending == Reader::Result::bad_frame && total < last) {
            error_message(ending_text(ending, total) + " Nothing was written.");
            return false;
        }
        if (ending != Reader::Result::end && ending != Reader::Result::frame && total < last) {
            notice(ending_text(ending, total));
        }
        if (total < r.first) {
            error_message(total == 0
                              ? std::string("The input holds no frames.")
                              : "The start frame " + std::to_string(r.first) +
                                    " is past the end of the input (" + std::to_string(total) + " frames).");
            return false;
        }
        last = std::min(last, total);
    }
    if (last > kLastFrame) {
        notice("Only frames up to " + std::to_string(kLastFrame) + " are compressed.");
        last = kLastFrame;
    }
    r.frames = static_cast<uint32_t>(last - r.first + 1);
    return true;
}

bool output_existed(const Run& r) {
    struct stat st {};
    return ::stat(r.options.output.c_str(), &st) == 0;
}

// Refuses, before any work, an output that is the input or would replace it
// through its temporary name, a device or pipe (an Orvo file is completed at
// its start), a folder, or one another run is writing.
bool output_allowed(const Run& r) {
    const std::string& out = r.options.output;
    if (r.options.input != "-" && !CheckForDup(r.options.input.c_str(), out.c_str())) return false;
    const std::string inputs[] = {r.options.input};
    const PublishResult usable = PublishFile::Check(out, OutputUse::kSeekable, {inputs, {}});
    if (!usable) {
        error_message(PublishErrorText(usable, out));
        return false;
    }
    if (!r.options.overwrite && !overwrite(out.c_str(), 0)) {
        error_message("The output " + out +
                      " exists and was not overwritten (/o overwrites without asking).");
        return false;
    }
    return true;
}

enum class Outcome { done, ended_early, cancelled, failed };

// Hands one picture over, with the key-frame decision of /k and /j. `luma`:
// the picture's luma samples (for /j; may be empty otherwise).
Outcome hand_over(Run& r, OrvoMakeSession* session, uint32_t k, const uint32_t* pixels,
                  std::span<const uint8_t> luma, std::vector<uint8_t>& previous_luma,
                  std::vector<uint32_t>& halved) {
    const Options& o = r.options;
    const Halving halving = halving_for(o.scaling);
    const uint32_t* handed = pixels;
    if (halving.width || halving.height) {
        uint32_t w = 0, hh = 0;
        halve_picture(pixels, r.in_width, r.in_height, halving, o.scaling_type == 2, halved, w, hh);
        handed = halved.data();
    }
    bool key = k == 0;
    Budget budget = r.budget;
    if (const Hint* h = hint_for(r.hints.hints, k + 1)) {
        budget = r.hint_budgets[static_cast<size_t>(h - r.hints.hints.data())];
        key = key || (h->key && h->start == k + 1);
    }
    if (o.change_percent) {
        if (k > 0 &&
            changed_percent(previous_luma.data(), luma.data(), r.in_width, r.in_height) >= o.change_percent)
            key = true;
        std::copy_n(luma.begin(), previous_luma.size(), previous_luma.begin());
    }
    OrvoMakePutVideo(session, budget.target, budget.maximum, key ? 1 : 0, handed);
    if (OrvoMakeStatusOf(session)->error) return Outcome::failed;
    if (OrvoMakeStatusOf(session)->cancel != ORVOMAKE_RUNNING) return Outcome::cancelled;
    return Outcome::done;
}

// Frames from the frame source, its rows packed for the session.
Outcome feed_source_frames(Run& r, OrvoMakeSession* session) {
    const Options& o = r.options;
    FrameSource& fs = *r.source;
    const size_t area = size_t{r.in_width} * r.in_height;
    std::vector<uint32_t> pixels(area), halved;
    std::vector<uint8_t> luma(r.options.change_percent ? area : 0), previous_luma(luma.size());
    for (uint32_t k = 0; k < r.frames; ++k) {
        if (cancel_requested()) return Outcome::cancelled;
        if (!GFileGet(&fs, o.denoise, smooth_argument(o), o.contrast, o.brightness, o.gamma, o.black_clamp))
            return cancel_requested() ? Outcome::cancelled : Outcome::failed;
        for (uint32_t y = 0; y < r.in_height; ++y)
            std::memcpy(&pixels[size_t{y} * r.in_width], fs.output + size_t{y} * fs.output_pitch,
                        size_t{r.in_width} * 4);
        if (!luma.empty()) luma_of(pixels.data(), area, luma.data());
        const Outcome outcome = hand_over(r, session, k, pixels.data(), luma, previous_luma, halved);
        if (outcome != Outcome::done) return outcome;
    }
    return Outcome::done;
}

// Reads, converts and hands over the frames. Ends early (keeping what was done)
// when the input stops.
Outcome feed_frames(Run& r, OrvoMakeSession* session) {
    if (r.source) return feed_source_frames(r, session);
    const auto& h = r.reader.header();
    const Options& o = r.options;
    for (uint32_t skip = 1; skip < r.first; ++skip) {
        const Reader::Result res = r.reader.read_frame({});
        if (res == Reader::Result::stopped || cancel_requested()) return Outcome::cancelled;
        if (res != Reader::Result::frame) {
            error_message("The start frame " + std::to_string(r.first) + " is past the end of the input.");
            return Outcome::failed;
        }
        if (skip % 64 == 0) StatusSet(("Skipping frame " + std::to_string(skip) + "...").c_str());
    }
    const tools::y4m::PixelConverter converter(h);
    std::vector<uint8_t> previous_luma(o.change_percent ? h.luma_bytes() : 0);
    std::vector<uint32_t> halved;
    // Two frames in turn: while the session compresses one, the next one of a
    // file is read and converted on a second thread.
    struct Ahead {
        std::vector<uint8_t> frame;
        std::vector<uint32_t> pixels;
        Reader::Result result = Reader::Result::end;
    };
    Ahead ahead[2];
    for (Ahead& a : ahead) {
        a.frame.resize(h.frame_bytes());
        a.pixels.resize(h.luma_bytes());
    }
    const auto fetch = [&r, &converter, &h](Ahead& a) {
        a.result = r.reader.read_frame(a.frame);
        if (a.result == Reader::Result::frame) converter.convert(a.frame, a.pixels.data(), h.width);
    };
    std::future<void> next;  // the read of the next frame; declared last, so joined first
    for (uint32_t k = 0; k < r.frames; ++k) {
        if (cancel_requested()) return Outcome::cancelled;
        Ahead& current = ahead[k % 2];
        if (next.valid())
            next.get();
        else
            fetch(current);
        const Reader::Result res = current.result;
        if (res == Reader::Result::stopped) return Outcome::cancelled;
        if (res != Reader::Result::frame) {
            const std::string text =
                ending_text(res == Reader::Result::end ? Reader::Result::truncated : res, r.first - 1 + k);
            if (res == Reader::Result::io_error || res == Reader::Result::bad_frame) {
                error_message(text);
                return Outcome::failed;
            }
            notice(res == Reader::Result::end
                       ? "The input ends after " + frames_text(r.first - 1 + k) + ": " +
                             (r.first - 1 + k == 1 ? "it is" : "those are") + " used."
                       : text);
            return Outcome::ended_early;
        }
        // A stream is read on this thread only: a read that waits for data
        // must stay where a cancel can reach it.
        if (k + 1 < r.frames && r.reader.seekable()) {
            try {
                next = std::async(std::launch::async, fetch, std::ref(ahead[(k + 1) % 2]));
            } catch (const std::system_error&) {
                // No thread to be had: the next frame is read when its turn comes.
            }
        }
        const Outcome outcome =
            hand_over(r, session, k, current.pixels.data(),
                      std::span<const uint8_t>(current.frame).first(h.luma_bytes()), previous_luma, halved);
        if (outcome != Outcome::done) return outcome;
    }
    return Outcome::done;
}

void summarise(Run& r, uint64_t length, bool cancelled) {
    const uint32_t stored = r.started;
    const uint32_t ms = KVTTimerRead() - r.start_ms;
    char elapsed[64];
    GetElapsedTime(elapsed, ms);
    const uint64_t per_second =
        stored ? static_cast<uint64_t>(static_cast<unsigned __int128>(length) * r.rate_num /
                                       (static_cast<unsigned __int128>(stored) * r.rate_den))
               : 0;
    char fps[32];
    std::snprintf(fps, sizeof fps, "%.1f", ms ? stored * 1000.0 / ms : 0.0);
    std::string text = cancelled
                           ? "Cancelled: kept " + std::to_string(stored) + " of " + frames_text(r.frames)
                           : "Compressed " + frames_text(stored);
    text += " (" + std::to_string(r.width) + " x " + std::to_string(r.height) + ") into " + r.options.output +
            ": " + comma(length) + " bytes, " + comma(per_second) + " bytes per second (" +
            std::to_string(per_second * 8 / 1000) + " kbit/s), in " + elapsed + " (" + fps +
            " frames per second).";
    if (r.owner != 0) {
        StatusSet(text.c_str());  // becomes the summary the front end shows
    } else {
        r.summary = text;  // printed once the status line is gone
    }
}

int run_session(Run& r) {
    const Options& o = r.options;
    const Halving halving = halving_for(o.scaling);
    r.width = halving.width ? (r.in_width + 1) / 2 : r.in_width;
    r.height = halving.height ? (r.in_height + 1) / 2 : r.in_height;
    r.budget = plan_budget(o, r.in_width, r.in_height, r.rate_num, r.rate_den);
    for (const Hint& h : r.hints.hints) {
        Options hinted = o;
        if (h.data_rate) hinted.data_rate = *h.data_rate;
        if (h.peak_num) hinted.peak_num = *h.peak_num, hinted.peak_den = h.peak_den;
        r.hint_budgets.push_back(plan_budget(hinted, r.in_width, r.in_height, r.rate_num, r.rate_den));
    }
    const bool gray = o.grayscale || r.mono;
    const uint32_t code = option_code(o) + (gray && !o.grayscale ? 100 : 0);
    r.start_ms = KVTTimerRead();
    g_run = &r;
    tools::SessionHandle session(OrvoMake(o.output.c_str(), static_cast<int32_t>(r.width * 4), r.width,
                                          r.height, r.frames, o.key_interval, code, r.rate_num, r.rate_den, 0,
                                          nullptr, static_cast<uint32_t>(o.preview), session_callback));
    if (!session) return kExitFailure;  // the session said why
    const Outcome outcome = feed_frames(r, session.get());
    const bool cancelled = outcome == Outcome::cancelled || cancel_requested();
    const bool discard = outcome == Outcome::failed || (cancelled && r.started == 0);
    const uint64_t length = session.close(discard);
    g_run = nullptr;
    if (outcome == Outcome::failed || (!discard && length == 0)) {
        error_message(
            "Compression failed: no file was written" +
            std::string(output_existed(r) ? "; " + r.options.output + " keeps its old contents." : "."));
        return kExitFailure;
    }
    if (cancelled && discard) {
        notice("Cancelled before the first frame was compressed: no file was written.");
        return kExitCancelled;
    }
    summarise(r, length, cancelled);
    if (r.session_reported) return kExitFailure;
    return cancelled ? kExitCancelled : kExitOk;
}

}  // namespace

int compress(const Options& options, intptr_t owner) {
    install_signal_handlers();
    Run r(options, owner);
    if (options.input == "-" && owner != 0) {
        error_message("Standard input carries the front end's answers: the input must be a file.");
        return kExitUsage;
    }
    const bool streamed = is_stream(options.input);
    if (options.alpha && streamed) {
        error_message("A Y4M input has no alpha plane: /z1000 (and above) can't be used with it.");
        return kExitUsage;
    }
    if (options.output == "-") {
        error_message("Orvo files can't be written to standard output: give a file name.");
        return kExitUsage;
    }
    if (options.output.size() + 4 >= KVT_MAX_PATH) {
        error_message("The output name is too long (at most " + std::to_string(KVT_MAX_PATH - 5) +
                      " bytes).");
        return kExitUsage;
    }
    for (const std::string& w : options.warnings) notice(w);
    if (!options.hint_file.empty()) {
        std::string error;
        if (!read_hint_file(options.hint_file, r.hints, error)) {
            error_message(error);
            return kExitFailure;
        }
        for (const std::string& w : r.hints.warnings) notice(w);
    }
    if (!streamed) {
        if (!open_source(r)) {
            if (cancel_requested()) return kExitCancelled;
            return options.alpha && r.source ? kExitUsage : kExitFailure;
        }
        if (!output_allowed(r)) return kExitFailure;
        StatusOpen(kCaption, (options.input + " -> " + options.output).c_str(), on_status_cancel);
        const int status = run_session(r);
        StatusClose(owner != 0 ? 1 : 0);
        if (!r.summary.empty()) {
            std::printf("%s\n", r.summary.c_str());
            std::fflush(stdout);
        }
        return status;
    }
    // A stream is read as it arrives, frame by frame, without a frame source.
    if (options.adjust_rate || options.crop_x || options.crop_y || options.crop_width ||
        options.crop_height || filters_given(options))
        notice(
            "Adjusting the frame rate (/a), cropping (/x /y /w /h), scaling (/( /)) and the picture filters "
            "(/~ /: /{ /[ /] /} /;) are not available for a stream read as it arrives; they are ignored. "
            "Save "
            "the stream to a file to use them.");
    r.reader.stop_requested = cancel_requested;
    std::string error;
    if (!r.reader.open(options.input, error)) {
        if (cancel_requested()) return kExitCancelled;
        error_message(options.input + ": " + error);
        return kExitFailure;
    }
    for (const std::string& w : r.reader.header().warnings) notice(w);
    r.in_width = r.reader.header().width;
    r.in_height = r.reader.header().height;
    r.mono = r.reader.header().chroma == tools::y4m::Chroma::mono;
    if (!pick_rate(r) || !output_allowed(r)) return kExitFailure;
    int status = kExitFailure;
    {
        const tools::StatusWindow window(kCaption, (options.input + " -> " + options.output).c_str(),
                                         on_status_cancel, owner != 0 ? 1 : 0);
        if (measure(r)) {
            status = run_session(r);
        } else if (cancel_requested()) {
            status = kExitCancelled;
        }
    }
    if (!r.summary.empty()) {
        std::printf("%s\n", r.summary.c_str());
        std::fflush(stdout);
    }
    return status;
}

}  // namespace fw::orvo
