// orvomix "movie.orv" "sound" "output.orv" [switches] [/#N]: gives an Orvo
// movie a new sound track, replaces one, or removes one (sound "-"), copying
// the video unchanged. The sound comes through a sound source (a WAVE or
// headerless PCM file, the sound of an Orvo, Zembra or AVI movie, a list),
// converted to the output format asked for.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "arg_line.h"
#include "common/format/publish_file.h"
#include "handles.h"
#include "kvt_reader.h"
#include "kvt_status.h"
#include "options.h"
#include "orvomake.h"
#include "sound.h"

namespace {

using fw::orvomix::kUsage;
using fw::orvomix::Options;
using fw::orvomix::Sound;

uint32_t g_frames = 0;

// Cancel requests: SIGINT or SIGTERM where the status services do not take
// Ctrl-C themselves (no terminal and no front end), the status's own cancel,
// or the user closing the status.
volatile std::sig_atomic_t g_signalled = 0;
volatile std::sig_atomic_t g_status_cancel = 0;
bool g_cancelled = false;

extern "C" void on_signal(int sig) {
    if (g_signalled) {
        std::signal(sig, SIG_DFL);  // a second signal ends the program the usual way
        std::raise(sig);
        return;
    }
    g_signalled = 1;
}

void on_status_cancel() { g_status_cancel = 1; }

void install_signal_handlers() {
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int32_t mix_callback(int32_t kind, OrvoMixProgress* progress, const char* text) {
    if (kind == ORVOMAKE_MESSAGE) {
        StatusMessage(text, 1);
        return 0;
    }
    char line[96];
    std::snprintf(line, sizeof line, "Mixing frame %u of %u", progress->frame + 1, g_frames);
    if (StatusProgress(line, progress->frame, g_frames ? g_frames : 1) != 0) g_cancelled = true;
    if (g_signalled || g_status_cancel) g_cancelled = true;
    return g_cancelled ? 1 : 0;
}

bool exists(const std::string& name) {
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0;
}

// What the movie holds before mixing: its frame count (for progress) and
// whether it has a track with the chosen identifier. An unreadable movie is
// left to the mixer, which reports it.
struct MovieFacts {
    uint32_t frames = 0;
    uint32_t rate_num = 0, rate_den = 0;
    bool has_track = false;
};

MovieFacts movie_facts(const Options& o) {
    MovieFacts facts;
    const fw::tools::Descriptor fd(::open(o.movie.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return facts;
    if (::lseek(fd.get(), o.movie_offset, SEEK_SET) == static_cast<off_t>(o.movie_offset)) {
        OrvoReaderSelectTracks(0, nullptr);
        const fw::tools::ReaderHandle reader(OrvoReaderOpen(ORVO_FD_SOURCE(fd.get()), 0x8A04000));
        if (OrvoReader* r = reader.get()) {
            facts.frames = r->frames;
            facts.rate_num = r->rate_num;
            facts.rate_den = r->rate_div;
            for (uint32_t t = 0; t < OrvoReaderTrackCount(r); ++t)
                facts.has_track |= OrvoReaderTrackId(r, t) == o.track;
        }
    }
    return facts;
}

// Why the new track would hold nothing but silence: the sound (or the part
// chosen with /s and /e) is empty, or /n starts it after the movie's end.
// Empty when there is something to mix.
std::string nothing_to_mix(const Options& o, const MovieFacts& facts, const SoundSource& source) {
    if (source.output_bytes == 0) {
        return "The sound has nothing to mix: " + o.sound +
               (o.start_ms != 0 || o.end_ms != 0 ? " holds no sound in the part chosen with /s and /e."
                                                 : " holds no sound data.");
    }
    const uint32_t num = o.rate_num > 0 ? static_cast<uint32_t>(o.rate_num) : facts.rate_num;
    const uint32_t den = o.rate_num > 0 ? o.rate_den : facts.rate_den;
    if (facts.frames == 0 || num == 0 || den == 0 || o.start_frame == 0) return {};
    const uint64_t movie_ms = uint64_t{facts.frames} * den * 1000 / num;
    const bool late = o.start_frame > 0 ? static_cast<uint32_t>(o.start_frame) > facts.frames
                                        : static_cast<uint64_t>(-int64_t{o.start_frame}) >= movie_ms;
    if (!late) return {};
    return "The sound has nothing to mix: /n" + std::to_string(o.start_frame) +
           " starts it after the movie's end (" + std::to_string(facts.frames) +
           (facts.frames == 1 ? " frame, " : " frames, ") + std::to_string(movie_ms) + " ms).";
}

int run(const Options& o) {
    const MovieFacts facts = movie_facts(o);
    g_frames = facts.frames;
    if (o.sound == "-" && !facts.has_track && facts.frames > 0) {
        std::fprintf(stderr, "orvomix: the movie has no sound track %u; nothing is removed.\n", o.track);
    }

    // The sound may not be the output; the movie may (it is read completely
    // before the result replaces it), but neither may be the temporary file.
    const std::string sound_input[] = {o.sound};
    const std::string movie_input[] = {o.movie};
    const fw::PublishResult usable =
        fw::PublishFile::Check(o.output, fw::OutputUse::kSeekable,
                               {o.sound == "-" ? std::span<const std::string>() : sound_input, movie_input});
    if (!usable) {
        StatusMessage(fw::PublishErrorText(usable, o.output).c_str(), 1);
        return 1;
    }

    if (exists(o.output) && !o.overwrite) {
        const std::string question =
            "The file '" + o.output + "' already exists. Do you want to overwrite it?";
        if (!StatusAsk(question.c_str(), 1)) {
            std::fprintf(stderr, "orvomix: %s exists; not overwritten (use /o).\n", o.output.c_str());
            return 1;
        }
    }

    Sound sound;
    OrvoMixTrack track{o.track, 1, 16, 1, 0, &sound, nullptr};
    if (o.sound != "-") {
        if (o.raw_switch_unused)
            std::fprintf(stderr, "orvomix: /d and /k apply to headerless sound (/y1 to /y5); ignored.\n");
        const std::string why = fw::orvomix::open_sound(o, sound);
        if (!why.empty()) {
            StatusMessage(why.c_str(), 1);
            return 1;
        }
        if (const std::string why = nothing_to_mix(o, facts, *sound.source); !why.empty()) {
            StatusMessage(why.c_str(), 1);
            return 1;
        }
        sound.loop = o.loop;
        const SoundSource& s = *sound.source;
        track.rate = s.output_rate;
        track.channels = s.output_channels;
        track.bits = o.out_bits == 8 || o.out_bits == 16 ? static_cast<uint32_t>(o.out_bits) : s.input_bits;
        track.quality = static_cast<uint32_t>(o.level);
        track.fill = fw::orvomix::fill_sound;
    }

    install_signal_handlers();
    const fw::tools::StatusWindow window("Orvo Mixer", o.movie.c_str(), on_status_cancel);
    const uint32_t length =
        OrvoMix(o.movie.c_str(), o.output.c_str(), o.movie_offset, static_cast<uint32_t>(o.rate_num),
                o.rate_den, o.start_frame, 1, &track, mix_callback);
    if (length == 0) {
        const std::string kept =
            exists(o.output) ? " " + o.output + " keeps its old contents." : std::string();
        StatusSet(
            ((g_cancelled ? "Cancelled: nothing was written." : "Nothing was written.") + kept).c_str());
        return g_cancelled ? 130 : 1;
    }
    if (sound.source && sound.source->read_failed) {
        const std::string why =
            fw::orvomix::last_sound_error() + "\n" + o.output + " was written with the sound read so far.";
        StatusMessage(why.c_str(), 1);
        StatusClose(0);
        return 1;
    }
    char number[32];
    const char* what = o.sound == "-" ? (facts.has_track ? "removed" : "unchanged")
                                      : (facts.has_track ? "replaced" : "added");
    const std::string summary = "Wrote " + o.output + " (" + CommaNum(number, length) + " bytes; track " +
                                std::to_string(o.track) + " " + what + ")";
    StatusSet(summary.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h") || !std::strcmp(argv[i], "/?")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    fw::tools::ArgLine line;
    std::string error;
    if (!fw::tools::read_arg_line(argc, argv, line, error)) return fw::orvomix::usage_error(error);
    Options o;
    if (const int status = fw::orvomix::read_options(line, o); status != 0) return status;
    return run(o);
}
