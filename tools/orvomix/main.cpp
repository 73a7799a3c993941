// orvomix "movie.orv" "sound" "output.orv" [switches] [/#N]: gives an Orvo
// movie a new sound track, replaces one, or removes one (sound "-"), copying
// the video unchanged. The sound is a PCM WAVE file (8 or 16 bits, mono or
// stereo) or a sound track of another Orvo movie, converted to the output
// format asked for.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "arg_line.h"
#include "handles.h"
#include "kvt_reader.h"
#include "kvt_status.h"
#include "orvo_sound.h"
#include "orvomake.h"
#include "pcm_convert.h"
#include "wav_reader.h"

namespace {

const char kUsage[] =
    "Usage: orvomix \"movie.orv\" \"sound\" | - \"output.orv\" [switches]\n"
    "\n"
    "Gives the movie a sound track (or replaces the one with the same track\n"
    "number); the sound \"-\" removes that track. The video is copied unchanged.\n"
    "The sound is a PCM WAVE file or the sound track of another Orvo movie.\n"
    "A movie inside another file is named \"file|offset\".\n"
    "\n"
    "  /o        overwrite the output without asking\n"
    "  /p        loop the sound until the movie ends\n"
    "  /lN       sound compression level: 0 = perceptually lossless, 4 = barely\n"
    "            lossy (default), 99 = very lossy; 100 and up use the RDFT variant\n"
    "  /tN       track number (identifier) to mix into (default 1)\n"
    "  /fR       force the movie's frame rate (29.97 or 30000;1001)\n"
    "  /nN       start the sound at frame N; /n-M after M milliseconds\n"
    "  /rN       output sample rate (default: the sound's)\n"
    "  /b8 /b16  output bits;  /c1 /c2  output channels (default: the sound's)\n"
    "  /sMS /eMS use the sound from MS milliseconds on, up to MS milliseconds\n"
    "  /iN       take the sound from track N of an Orvo sound input (0 = first)\n"
    "  /#N       report to the front end N\n"
    "\n"
    "Exit codes: 0 done, 1 failure, 2 bad arguments, 130 cancelled.\n";

struct Options {
    std::string movie, sound, output;
    uint32_t movie_offset = 0, sound_offset = 0;
    uint32_t input_track = 0;
    bool overwrite = false, loop = false;
    int32_t level = 4;
    uint32_t track = 1;
    int32_t rate_num = 0;
    uint32_t rate_den = 0;
    int32_t start_frame = 0;
    int32_t out_rate = 0, out_bits = 0, out_channels = 0;
    int32_t start_ms = 0, end_ms = 0;
};

int usage_error(const std::string& text) {
    std::fprintf(stderr, "orvomix: %s\n\n%s", text.c_str(), kUsage);
    return 2;
}

bool parse_number(const std::string& text, int32_t& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (*end != 0 || errno != 0 || v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<int32_t>(v);
    return true;
}

// A switch still on the line once the known ones are taken off: a '/' at the
// start or after a blank or a closing quote, outside double quotes.
std::string leftover_switch(const char* line) {
    bool quoted = false;
    char before = ' ';
    for (const char* p = line; *p; before = *p++) {
        if (*p == '"') {
            quoted = !quoted;
        } else if (*p == '/' && !quoted && (before == ' ' || before == '"' || before == '\t')) {
            const char* end = p;
            while (*end && *end != ' ' && *end != '\t') ++end;
            return std::string(p, end);
        }
    }
    return {};
}

// "file|offset" names a movie inside another file.
void split_offset(std::string& name, uint32_t& offset) {
    const size_t bar = name.rfind('|');
    int32_t value = 0;
    if (bar != std::string::npos && parse_number(name.substr(bar + 1), value) && value >= 0) {
        offset = static_cast<uint32_t>(value);
        name.resize(bar);
    }
}

// Reads the switches off the line, then the three names. Returns 0 or the
// exit status of a usage error.
int read_options(fw::tools::ArgLine& line, Options& o) {
    o.overwrite = line.flag('O');
    o.loop = line.flag('P');
    bool found = false;
    const std::string level = line.text('L', "4", &found);
    if (!parse_number(level, o.level) || o.level < 0 || o.level > 299) {
        return usage_error("The compression level /l must be a number from 0 to 299.");
    }
    const int32_t track = line.number('T', 1);
    if (track < 0) return usage_error("The track number /t cannot be negative.");
    o.track = static_cast<uint32_t>(track);
    const std::string rate = line.text('F', "", &found);
    if (found) {
        int32_t num = 0;
        uint32_t den = 0;
        const char* rest = atofr(rate.c_str(), &num, &den);
        if (rate.empty() || *rest != 0 || num <= 0) return usage_error("The frame rate /f must be positive.");
        o.rate_num = num;
        o.rate_den = den;
    }
    o.start_frame = line.number('N', 0);
    o.out_rate = line.number('R', 0);
    if (o.out_rate < 0 || o.out_rate > 65535) return usage_error("The sample rate /r must be 1 to 65535 Hz.");
    o.out_bits = line.number('B', 0);
    o.out_channels = line.number('C', 0);
    // Minus values count video frames of an Orvo sound input (from frame n
    // on, up to frame n); a WAVE file has no frames, so there they are
    // milliseconds too. An end of 0 means no end.
    o.start_ms = line.number('S', 0);
    o.end_ms = line.number('E', 0);
    const int32_t input_track = line.number('I', 0);
    if (input_track < 0) return usage_error("The input track /i cannot be negative.");
    o.input_track = static_cast<uint32_t>(input_track);
    if (const std::string unknown = leftover_switch(line.c_str()); !unknown.empty()) {
        return usage_error("Unknown switch: " + unknown);
    }
    o.movie = line.next_name();
    o.sound = line.next_name();
    o.output = line.next_name();
    if (o.movie.empty() || o.sound.empty() || o.output.empty()) return usage_error("Three names are needed.");
    const std::string extra = line.next_name();
    if (!extra.empty()) return usage_error("Unexpected argument: " + extra);
    split_offset(o.movie, o.movie_offset);
    if (o.sound != "-") split_offset(o.sound, o.sound_offset);
    return 0;
}

// The sound of the new track, handed to the mixer as it asks for it.
struct Sound {
    fw::tools::WavReader wav;
    fw::tools::OrvoSoundReader orvo;
    fw::tools::PcmSource* source = nullptr;  // whichever of the two is open
    std::optional<fw::tools::PcmConverter> convert;
    bool loop = false;
    uint32_t frame_bytes = 0;
};

// Opens the sound input: a WAVE file, else an Orvo movie's track. Returns an
// empty text or what to tell the user.
std::string open_sound(const Options& o, Sound& sound) {
    const fw::tools::WavStatus status =
        o.sound_offset == 0 ? sound.wav.open(o.sound) : fw::tools::WavStatus::kNotWave;
    auto end_or_none = [](int64_t end) { return end == 0 ? -1 : end; };
    if (status == fw::tools::WavStatus::kOk) {
        sound.wav.select(std::abs(int64_t{o.start_ms}), end_or_none(std::abs(int64_t{o.end_ms})));
        sound.source = &sound.wav;
        return {};
    }
    if (status == fw::tools::WavStatus::kNotWave) {
        const std::string why = sound.orvo.open(o.sound, o.sound_offset, o.input_track);
        if (why.empty()) {
            auto ms = [&](int64_t v, bool start) {
                if (v >= 0) return v;
                return sound.orvo.movie_ms(static_cast<uint64_t>(-v) - (start ? 1 : 0));
            };
            sound.orvo.select(ms(o.start_ms, true), end_or_none(ms(o.end_ms, false)));
            sound.source = &sound.orvo;
            return {};
        }
        if (!sound.orvo.not_orvo()) return why;
    }
    return std::string("Error opening the audio input file.\n\n") + o.sound + ": " +
           fw::tools::WavStatusText(status);
}

uint32_t fill_sound(OrvoMixProgress*, void* user, void* buffer, uint32_t bytes) {
    auto& s = *static_cast<Sound*>(user);
    auto* out = static_cast<int16_t*>(buffer);
    const uint32_t channels = s.convert->channels();
    const uint32_t wanted = bytes / s.frame_bytes;
    uint32_t done = s.convert->read(out, wanted);
    while (done < wanted && s.loop && s.source->frames() > 0 && !s.source->failed()) {
        s.convert->rewind();
        const uint32_t more = s.convert->read(out + size_t{done} * channels, wanted - done);
        if (more == 0) break;
        done += more;
    }
    return done * s.frame_bytes;
}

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
            for (uint32_t t = 0; t < OrvoReaderTrackCount(r); ++t)
                facts.has_track |= OrvoReaderTrackId(r, t) == o.track;
        }
    }
    return facts;
}

int run(const Options& o) {
    const MovieFacts facts = movie_facts(o);
    g_frames = facts.frames;
    if (o.sound == "-" && !facts.has_track && facts.frames > 0) {
        std::fprintf(stderr, "orvomix: the movie has no sound track %u; nothing is removed.\n", o.track);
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
        const std::string why = open_sound(o, sound);
        if (!why.empty()) {
            StatusMessage(why.c_str(), 1);
            return 1;
        }
        sound.loop = o.loop;
        const fw::tools::PcmFormat f = sound.source->pcm_format();
        sound.convert.emplace(*sound.source, static_cast<uint32_t>(o.out_rate),
                              static_cast<uint32_t>(o.out_channels));
        sound.frame_bytes = 2 * sound.convert->channels();
        track.rate = sound.convert->rate();
        track.channels = sound.convert->channels();
        track.bits = o.out_bits == 8 || o.out_bits == 16 ? static_cast<uint32_t>(o.out_bits) : f.bits;
        track.quality = static_cast<uint32_t>(o.level);
        track.fill = fill_sound;
    }

    install_signal_handlers();
    const fw::tools::StatusWindow window("Orvo Mixer", o.movie.c_str(), on_status_cancel);
    const uint32_t length =
        OrvoMix(o.movie.c_str(), o.output.c_str(), o.movie_offset, static_cast<uint32_t>(o.rate_num),
                o.rate_den, o.start_frame, 1, &track, mix_callback);
    if (length == 0) {
        StatusSet(g_cancelled ? "Cancelled: nothing was written." : "Nothing was written.");
        return g_cancelled ? 130 : 1;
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
    if (!fw::tools::read_arg_line(argc, argv, line, error)) return usage_error(error);
    Options o;
    if (const int status = read_options(line, o); status != 0) return status;
    return run(o);
}
