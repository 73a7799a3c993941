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
#include <type_traits>
#include <string>
#include <vector>

#include "arg_line.h"
#include "kvt_reader.h"
#include "kvt_status.h"
#include "orvo_sound.h"
#include "orvomake.h"
#include "pcm_convert.h"
#include "open_reason.h"
#include "switch_values.h"
#include "common/format/publish_file.h"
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
    "  /lN       sound compression level 0 to 299: 0 = perceptually lossless,\n"
    "            4 = barely lossy (default), 99 = very lossy; 100 and up use the\n"
    "            RDFT variant\n"
    "  /tN       track number (identifier) to mix into, 0 to 4294967295 (default 1)\n"
    "  /fR       force the movie's frame rate, 0.01 to 1000 (29.97 or 30000;1001)\n"
    "  /nN       start the sound at frame N (0 to 16777215; 0 and 1: at once);\n"
    "            /n-M after M milliseconds (up to 2147483647)\n"
    "  /rN       output sample rate, 1 to 65535 Hz (default: the sound's)\n"
    "  /b8 /b16  output bits;  /c1 /c2  output channels (default: the sound's)\n"
    "  /sMS /eMS use the sound from MS milliseconds on, up to MS milliseconds\n"
    "            (0 to 2147483647; /e0: to the end); for an Orvo sound input\n"
    "            /s-N /e-N count its frames instead (1 to 16777215)\n"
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

constexpr int64_t kLastFrame = 16777215;  // frames are counted in 24 bits
constexpr int64_t kInt32Max = 2147483647;

// "file|offset" names a movie inside another file.
bool split_offset(std::string& name, uint32_t& offset) {
    const size_t bar = name.rfind('|');
    if (bar == std::string::npos) return true;
    const std::optional<int64_t> value = fw::tools::parse_whole(std::string_view(name).substr(bar + 1));
    if (!value || *value < 0 || *value > 4294967295) return false;
    offset = static_cast<uint32_t>(*value);
    name.resize(bar);
    return true;
}

// Every numeric switch, checked against its range. False with `error` set.
bool read_numbers(fw::tools::ArgLine& line, Options& o, std::string& error) {
    using fw::tools::read_number;
    std::optional<int64_t> v;
    auto take = [&](char letter, int64_t low, int64_t high, const char* what, auto& field) {
        v.reset();
        if (!read_number(line, letter, low, high, what, v, error)) return false;
        if (v) field = static_cast<std::remove_reference_t<decltype(field)>>(*v);
        return true;
    };
    return take('L', 0, 299, "the sound compression level", o.level) &&
           take('T', 0, 4294967295, "the track number to mix into", o.track) &&
           take('N', -kInt32Max, kLastFrame, "a start frame, or minus milliseconds", o.start_frame) &&
           take('R', 1, 65535, "the output sample rate in Hz", o.out_rate) &&
           take('B', 8, 16, "bits per sample: only 8 or 16", o.out_bits) &&
           take('C', 1, 2, "1 or 2 channels", o.out_channels) &&
           take('S', -kLastFrame, kInt32Max, "milliseconds, or minus a frame of an Orvo sound", o.start_ms) &&
           take('E', -kLastFrame, kInt32Max, "milliseconds, or minus a frame of an Orvo sound; 0: to the end",
                o.end_ms) &&
           take('I', 0, 4294967295, "the track of an Orvo sound input, 0 is the first", o.input_track);
}

// The sound's part: an end before its start would leave nothing.
bool check_sound_part(const Options& o, std::string& error) {
    if (o.out_bits != 0 && o.out_bits != 8 && o.out_bits != 16) {
        error = "Switch /b" + std::to_string(o.out_bits) + ": out of range; give 8 or 16 (bits per sample).";
        return false;
    }
    if (o.end_ms == 0 || (o.start_ms < 0) != (o.end_ms < 0)) return true;
    // Milliseconds: the end must come after the start; frames: the end frame
    // is the last one used and may be the start frame.
    const bool empty = o.end_ms > 0 ? o.end_ms <= o.start_ms : -o.end_ms < -o.start_ms;
    if (empty) {
        error = "Switch /e" + std::to_string(o.end_ms) + " ends the sound before /s" + std::to_string(o.start_ms) +
                " starts it.";
    }
    return !empty;
}

bool read_rate(fw::tools::ArgLine& line, Options& o, std::string& error) {
    std::optional<fw::tools::Fraction> rate;
    std::string written;
    if (!fw::tools::read_fraction(line, 'F', "a frame rate", rate, error, &written)) return false;
    if (!rate) return true;
    const double fps = rate->num > 0 ? static_cast<double>(rate->num) / static_cast<double>(rate->den) : 0.0;
    if (fps < 0.01 || fps > 1000.0) {
        error = "Switch " + fw::tools::switch_text('F', written) +
                ": out of range; give a frame rate from 0.01 to 1000 frames per second.";
        return false;
    }
    o.rate_num = static_cast<int32_t>(rate->num);
    o.rate_den = static_cast<uint32_t>(rate->den);
    return true;
}

// Reads the switches off the line, then the three names. Returns 0 or the
// exit status of a usage error.
int read_options(fw::tools::ArgLine& line, Options& o) {
    std::string error;
    if (!fw::tools::read_flag(line, 'O', o.overwrite, error) || !fw::tools::read_flag(line, 'P', o.loop, error) ||
        !read_numbers(line, o, error) || !read_rate(line, o, error) || !check_sound_part(o, error)) {
        return usage_error(error);
    }
    if (const std::string unknown = fw::tools::leftover_switch(line.view()); !unknown.empty()) {
        return usage_error(fw::tools::leftover_message(unknown, "OPLTNRBCSEIF"));
    }
    o.movie = line.next_name();
    o.sound = line.next_name();
    o.output = line.next_name();
    if (o.movie.empty() || o.sound.empty() || o.output.empty()) return usage_error("Three names are needed.");
    const std::string extra = line.next_name();
    if (!extra.empty()) return usage_error("Unexpected argument: " + extra);
    if (!split_offset(o.movie, o.movie_offset) || (o.sound != "-" && !split_offset(o.sound, o.sound_offset))) {
        return usage_error("A movie inside another file is named \"file|offset\" with an offset of 0 to 4294967295.");
    }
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
    std::string why = fw::tools::WavStatusText(status);
    if (status == fw::tools::WavStatus::kCannotOpen) {
        const std::string reason = fw::tools::open_failure_reason(o.sound);
        why = "The file cannot be opened" + (reason.empty() ? std::string(".") : ": " + reason + ".");
    }
    return std::string("Error opening the audio input file.\n\n") + o.sound + ": " + why;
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
    uint32_t rate_num = 0, rate_den = 0;
    bool has_track = false;
};

MovieFacts movie_facts(const Options& o) {
    MovieFacts facts;
    const int fd = ::open(o.movie.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return facts;
    if (::lseek(fd, o.movie_offset, SEEK_SET) == static_cast<off_t>(o.movie_offset)) {
        OrvoReaderSelectTracks(0, nullptr);
        OrvoReader* r = OrvoReaderOpen(ORVO_FD_SOURCE(fd), 0x8A04000);
        if (r) {
            facts.frames = r->frames;
            facts.rate_num = r->rate_num;
            facts.rate_den = r->rate_div;
            for (uint32_t t = 0; t < OrvoReaderTrackCount(r); ++t)
                facts.has_track |= OrvoReaderTrackId(r, t) == o.track;
            OrvoReaderClose(r);
        }
    }
    ::close(fd);
    return facts;
}

// Why the new track would hold nothing but silence: the sound (or the part
// chosen with /s and /e) is empty, or /n starts it after the movie's end.
// Empty when there is something to mix.
std::string nothing_to_mix(const Options& o, const MovieFacts& facts, const fw::tools::PcmSource& source) {
    if (source.frames() == 0) {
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
    return "The sound has nothing to mix: /n" + std::to_string(o.start_frame) + " starts it after the movie's end (" +
           std::to_string(facts.frames) + (facts.frames == 1 ? " frame, " : " frames, ") + std::to_string(movie_ms) +
           " ms).";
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
    const fw::PublishResult usable = fw::PublishFile::Check(
        o.output, fw::OutputUse::kSeekable, {o.sound == "-" ? std::span<const std::string>() : sound_input, movie_input});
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
        const std::string why = open_sound(o, sound);
        if (!why.empty()) {
            StatusMessage(why.c_str(), 1);
            return 1;
        }
        if (const std::string why = nothing_to_mix(o, facts, *sound.source); !why.empty()) {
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
    StatusOpen("Orvo Mixer", o.movie.c_str(), on_status_cancel);
    const uint32_t length =
        OrvoMix(o.movie.c_str(), o.output.c_str(), o.movie_offset, static_cast<uint32_t>(o.rate_num),
                o.rate_den, o.start_frame, 1, &track, mix_callback);
    if (length == 0) {
        const std::string kept = exists(o.output) ? " " + o.output + " keeps its old contents." : std::string();
        StatusSet(((g_cancelled ? "Cancelled: nothing was written." : "Nothing was written.") + kept).c_str());
        StatusClose(0);
        return g_cancelled ? 130 : 1;
    }
    char number[32];
    const char* what = o.sound == "-" ? (facts.has_track ? "removed" : "unchanged")
                                      : (facts.has_track ? "replaced" : "added");
    const std::string summary = "Wrote " + o.output + " (" + CommaNum(number, length) + " bytes; track " +
                                std::to_string(o.track) + " " + what + ")";
    StatusSet(summary.c_str());
    StatusClose(0);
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
