// zembmix "movie.zmb" "sound" "output.zmb" [switches] [/#N]: gives a Zembra
// movie a new sound track, replaces one, or removes one (sound "-"), copying
// pictures, palettes and the other tracks unchanged. The sound comes through
// a sound source and the audio compressor, one chunk per frame.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "arg_line.h"
#include "common/format/publish_file.h"
#include "handles.h"
#include "kvt_status.h"
#include "kvt_strings.h"
#include "options.h"
#include "zembra_layout.h"
#include "zembra_sound.h"

namespace {

using fw::zembmix::kUsage;
using fw::zembmix::Options;

// Returned by run when the sound compression stops on a cancel; 130 is the usual shell status for
// an interrupt (128 plus SIGINT's 2), and the usage lists it among the exit codes.
constexpr int kExitCancelled = 130;
// A movie is read whole; larger files are refused rather than half read.
constexpr uint64_t kMaxMovieBytes = 8ull << 30;

// Set only by on_signal; volatile sig_atomic_t so the write made inside the handler is seen by
// cancel_requested in normal code.
volatile std::sig_atomic_t g_signalled = 0;
// Set by the status window's cancel callback, so a cancel from the window and one from a signal
// end the same way.
volatile std::sig_atomic_t g_status_cancel = 0;

// The first SIGINT or SIGTERM only raises the flag so the sound compressor can stop at its next
// callback; a second one restores the default action and raises the signal again, so a repeated
// interrupt ends the program at once.
extern "C" void on_signal(int sig) {
    if (g_signalled) {
        std::signal(sig, SIG_DFL);
        std::raise(sig);
        return;
    }
    g_signalled = 1;
}
void on_status_cancel() { g_status_cancel = 1; }
// Checked by the sound callback and again by run right after compression.
bool cancel_requested() { return g_signalled || g_status_cancel; }

// Called by run only after the output has been checked and any overwrite question answered, so an
// interrupt before that point still ends the program with the default action; sa_flags stays zero
// from the value-initialisation.
void install_signal_handlers() {
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// Errors go to StatusMessage with kind 1; the delta-coding notice in run uses kind 0.
void error_message(const std::string& text) { StatusMessage(text.c_str(), 1); }

// Holds the last error text the compressor reported through sound_message; run puts it ahead of
// the reason compress_zembra_sound returns.
std::string g_sound_error;

// Callback handed to the compressor in sound_request: it keeps error texts and answers 1 once
// either cancel flag is set, 0 otherwise.
uint8_t sound_message(const char* text, uint32_t kind) {
    if (kind == MESSAGE_ERROR && text) g_sound_error = text;
    return cancel_requested() ? 1 : 0;
}

// The movie's bytes from its offset on. Empty text or what went wrong.
std::string read_movie(const Options& o, std::vector<uint8_t>& bytes) {
    std::ifstream in(o.movie, std::ios::binary);
    if (!in) return o.movie + ": can't be opened.";
    in.seekg(0, std::ios::end);
    const auto size = static_cast<uint64_t>(in.tellg());
    // An offset equal to the file size passes here and leaves bytes empty for read_layout to
    // judge.
    if (size < o.movie_offset)
        return o.movie + ": the offset " + std::to_string(o.movie_offset) + " is past its end.";
    // The limit counts only the bytes from the offset on: 8 << 30 bytes, 8 GiB.
    if (size - o.movie_offset > kMaxMovieBytes)
        return o.movie + ": the movie is larger than zembmix handles (8 GB).";
    bytes.resize(size - o.movie_offset);
    in.seekg(o.movie_offset);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!in) return o.movie + ": can't be read.";
    return {};
}

// The frame rate: /f, else the header's period.
bool frame_rate(const Options& o, const fw::tools::Layout& layout, uint32_t& num, uint32_t& den) {
    if (o.rate_num > 0) {
        num = static_cast<uint32_t>(o.rate_num);
        den = o.rate_den;
        return true;
    }
    // Header word 16 is the frame period; its sign picks the scale. Period 40 gives 1000/40 = 25
    // frames per second; period -3337 gives 100000/3337, about 29.97.
    const auto period = static_cast<int32_t>(layout.word(16));
    if (period == 0) return false;
    num = period < 0 ? 100000 : 1000;
    // The negation is done in 64 bits so a period of INT32_MIN does not overflow.
    den = period < 0 ? static_cast<uint32_t>(-static_cast<int64_t>(period)) : static_cast<uint32_t>(period);
    return true;
}

bool output_allowed(const Options& o) {
    // One-element arrays so each name can be passed as a span; the sound is left out when it is
    // "-" because no sound file is read then.
    const std::string sound_input[] = {o.sound};
    const std::string movie_input[] = {o.movie};
    const fw::PublishResult usable =
        fw::PublishFile::Check(o.output, fw::OutputUse::kSeekable,
                               {o.sound == "-" ? std::span<const std::string>() : sound_input, movie_input});
    if (!usable) {
        error_message(fw::PublishErrorText(usable, o.output));
        return false;
    }
    struct stat st {};
    // An existing output needs /o or a yes to the question; declining fails the run before any
    // work is done.
    if (::stat(o.output.c_str(), &st) == 0 && !o.overwrite) {
        const std::string question =
            "The file '" + o.output + "' already exists. Do you want to overwrite it?";
        if (!StatusAsk(question.c_str(), 1)) {
            error_message(o.output + " exists; not overwritten (use /o).");
            return false;
        }
    }
    return true;
}

bool publish(const Options& o, const std::vector<uint8_t>& bytes) {
    const std::string sound_input[] = {o.sound};
    const std::string movie_input[] = {o.movie};
    fw::PublishFile file;
    const fw::PublishResult opened =
        file.Open(o.output, fw::OutputUse::kSeekable,
                  {o.sound == "-" ? std::span<const std::string>() : sound_input, movie_input});
    if (!opened) {
        error_message(fw::PublishErrorText(opened, o.output));
        return false;
    }
    size_t done = 0;
    // write may take fewer bytes than asked, so the loop goes on from where it stopped; a zero or
    // negative return ends the run without Commit.
    while (done < bytes.size()) {
        const ssize_t n = ::write(file.fd(), bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            error_message(o.output + ": " + std::strerror(errno));
            return false;
        }
        done += static_cast<size_t>(n);
    }
    const fw::PublishResult committed = file.Commit();
    if (!committed) {
        error_message(fw::PublishErrorText(committed, o.output));
        return false;
    }
    return true;
}

fw::tools::ZembraSoundRequest sound_request(const Options& o, uint32_t frames, uint32_t num, uint32_t den) {
    fw::tools::ZembraSoundRequest r;
    r.name = o.sound;
    // Appends the offset in the "file|offset" form the usage describes for a movie inside another
    // file.
    if (o.sound_offset != 0) r.name.append("|").append(std::to_string(o.sound_offset));
    r.level = o.level;
    r.rate = static_cast<uint32_t>(o.out_rate);
    r.bits = static_cast<uint32_t>(o.out_bits);
    r.channels = static_cast<uint32_t>(o.out_channels);
    r.start_ms = o.start_ms;
    r.end_ms = o.end_ms;
    r.input_track = o.input_track;
    // Headerless layout (1 to 5) and rate are packed into one number, zero meaning a headed sound:
    // /y3 at 11025 Hz gives 3 + 88200 - 1 = 88202.
    r.raw_format = o.raw_layout ? static_cast<uint32_t>(o.raw_layout) + o.raw_rate * 8 - 1 : 0;
    // /k counts only for headerless sound; main warns through raw_switch_unused otherwise.
    r.skip = o.raw_layout ? static_cast<uint32_t>(o.skip_bytes) : 0;
    r.loop = o.loop;
    // Frame N starts the sound after N-1 frames, converted to milliseconds in 64 bits: frame 26 at
    // 25/1 gives 25 * 1000 * 1 / 25 = 1000 ms. Frames 0 and 1 add no silence.
    if (o.start_frame > 1)
        r.silence_ms = static_cast<uint32_t>(uint64_t(o.start_frame - 1) * 1000 * den / num);
    // A negative /n is milliseconds already: /n-500 gives 500 ms.
    if (o.start_frame < 0) r.silence_ms = static_cast<uint32_t>(-static_cast<int64_t>(o.start_frame));
    r.frames = frames;
    r.rate_num = num;
    r.rate_den = den;
    r.callback = sound_message;
    return r;
}

int run(const Options& o) {
    std::vector<uint8_t> bytes;
    if (const std::string why = read_movie(o, bytes); !why.empty()) {
        error_message(why);
        return 1;
    }
    fw::tools::Layout layout;
    std::string error;
    if (!fw::tools::read_layout(bytes, layout, error)) {
        error_message(o.movie + ": " + error + ".");
        return 1;
    }
    // /t counts tracks from 1; the layout counts from 0.
    const uint32_t t = o.track - 1;
    // A nonzero track word means the track exists; this picks the summary word and the warning for
    // removing a missing track.
    const bool had_track = layout.track_word(t) != 0;
    uint32_t num = 0, den = 1;
    if (!frame_rate(o, layout, num, den)) {
        error_message(o.movie + ": the movie has no frame period; give the frame rate with /f.");
        return 1;
    }
    if (!output_allowed(o)) return 1;
    install_signal_handlers();
    const fw::tools::StatusWindow window("Zembra Mixer", o.movie.c_str(), on_status_cancel);
    // For "-" it stays default-constructed and goes to write_layout as it is.
    fw::tools::ZembraSound sound;
    if (o.sound == "-") {
        if (!had_track)
            std::fprintf(stderr, "zembmix: the movie has no sound track %u; nothing is removed.\n", o.track);
    } else {
        if (o.raw_switch_unused)
            std::fprintf(stderr, "zembmix: /d and /k apply to headerless sound (/y1 to /y5); ignored.\n");
        StatusSet(("Compressing the sound of " + o.sound + "...").c_str());
        const std::string why =
            fw::tools::compress_zembra_sound(sound_request(o, layout.frame_count, num, den), sound);
        // Checked before the error text so a cancelled compression ends with 130 rather than 1.
        if (cancel_requested()) return kExitCancelled;
        if (!why.empty()) {
            error_message(g_sound_error.empty() ? why : g_sound_error + "\n" + why);
            return 1;
        }
        if (sound.bytes == 0) {
            error_message("The sound has nothing to mix: " + o.sound + " holds no sound in the part chosen.");
            return 1;
        }
        if (sound.delta_instead)
            StatusMessage(
                "The transform codec needs 16-bit sound at 16000 Hz or more; the sound is delta coded.", 0);
    }
    const std::vector<uint8_t> out = fw::tools::write_layout(layout, t, sound.track_word, sound.chunks);
    if (!publish(o, out)) return 1;
    char number[32];
    // Removing a track the movie lacks reports "unchanged".
    const char* what =
        o.sound == "-" ? (had_track ? "removed" : "unchanged") : (had_track ? "replaced" : "added");
    const std::string summary = "Wrote " + o.output + " (" + CommaNum(number, out.size()) + " bytes; track " +
                                std::to_string(o.track) + " " + what + ")";
    StatusSet(summary.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        // Looked for before any parsing so help works even beside bad switches.
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h") || !std::strcmp(argv[i], "/?")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    fw::tools::ArgLine line;
    std::string error;
    // usage_error reports the problem with the usage and returns 2.
    if (!fw::tools::read_arg_line(argc, argv, line, error)) return fw::zembmix::usage_error(error);
    Options o;
    // A nonzero status is a usage error already reported; it is returned unchanged.
    if (const int status = fw::zembmix::read_options(line, o); status != 0) return status;
    return run(o);
}
