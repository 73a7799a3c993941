// orvomix "movie.orv" "sound" "output.orv" [switches] [/#N]: gives an Orvo
// movie a new sound track, replaces one, or removes one (sound "-"), copying
// the video unchanged. The sound is a PCM WAVE file (8 or 16 bits, mono or
// stereo), converted to the output format asked for.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "arg_line.h"
#include "kvt_reader.h"
#include "kvt_status.h"
#include "orvomake.h"
#include "pcm_convert.h"
#include "wav_reader.h"

namespace {

const char kUsage[] =
    "Usage: orvomix \"movie.orv\" \"sound.wav\" | - \"output.orv\" [switches]\n"
    "\n"
    "Gives the movie a sound track (or replaces the one with the same track\n"
    "number); the sound \"-\" removes that track. The video is copied unchanged.\n"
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
    "  /#N       report to the front end N\n";

struct Options {
    std::string movie, sound, output;
    uint32_t movie_offset = 0;
    bool overwrite = false, loop = false;
    int32_t level = 4;
    uint32_t track = 1;
    int32_t rate_num = 0;
    uint32_t rate_den = 0;
    int32_t start_frame = 0;
    int32_t out_rate = 0, out_bits = 0, out_channels = 0;
    int32_t start_ms = 0, end_ms = -1;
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
void split_movie_name(Options& o) {
    const size_t bar = o.movie.rfind('|');
    int32_t offset = 0;
    if (bar != std::string::npos && parse_number(o.movie.substr(bar + 1), offset) && offset >= 0) {
        o.movie_offset = static_cast<uint32_t>(offset);
        o.movie.resize(bar);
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
    o.start_ms = std::abs(line.number('S', 0));  // WAVE sound has no frames: a minus only marks milliseconds
    const int32_t end = line.number('E', 0);
    o.end_ms = end == 0 ? -1 : std::abs(end);
    if (line.number('I', 0) != 0) {
        std::fprintf(stderr, "orvomix: /i (input track) is not available for WAVE input; ignored.\n");
    }
    if (const std::string unknown = leftover_switch(line.c_str()); !unknown.empty()) {
        return usage_error("Unknown switch: " + unknown);
    }
    o.movie = line.next_name();
    o.sound = line.next_name();
    o.output = line.next_name();
    if (o.movie.empty() || o.sound.empty() || o.output.empty()) return usage_error("Three names are needed.");
    const std::string extra = line.next_name();
    if (!extra.empty()) return usage_error("Unexpected argument: " + extra);
    split_movie_name(o);
    return 0;
}

// The sound of the new track, handed to the mixer as it asks for it.
struct Sound {
    fw::tools::WavReader wav;
    std::optional<fw::tools::PcmConverter> convert;
    bool loop = false;
    uint32_t frame_bytes = 0;
};

uint32_t fill_sound(OrvoMixProgress*, void* user, void* buffer, uint32_t bytes) {
    auto& s = *static_cast<Sound*>(user);
    auto* out = static_cast<int16_t*>(buffer);
    const uint32_t channels = s.convert->channels();
    const uint32_t wanted = bytes / s.frame_bytes;
    uint32_t done = s.convert->read(out, wanted);
    while (done < wanted && s.loop && s.wav.frames() > 0 && !s.wav.failed()) {
        s.convert->rewind();
        const uint32_t more = s.convert->read(out + size_t{done} * channels, wanted - done);
        if (more == 0) break;
        done += more;
    }
    return done * s.frame_bytes;
}

uint32_t g_frames = 0;
bool g_cancelled = false;

int32_t mix_callback(int32_t kind, OrvoMixProgress* progress, const char* text) {
    if (kind == ORVOMAKE_MESSAGE) {
        StatusMessage(text, 1);
        return 0;
    }
    char line[96];
    std::snprintf(line, sizeof line, "Mixing frame %u of %u", progress->frame + 1, g_frames);
    if (StatusProgress(line, progress->frame, g_frames ? g_frames : 1) != 0) g_cancelled = true;
    return g_cancelled ? 1 : 0;
}

bool exists(const std::string& name) {
    struct stat st{};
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
    const int fd = ::open(o.movie.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return facts;
    if (::lseek(fd, o.movie_offset, SEEK_SET) == static_cast<off_t>(o.movie_offset)) {
        OrvoReaderSelectTracks(0, nullptr);
        OrvoReader* r = OrvoReaderOpen(ORVO_FD_SOURCE(fd), 0x8A04000);
        if (r) {
            facts.frames = r->frames;
            for (uint32_t t = 0; t < OrvoReaderTrackCount(r); ++t) facts.has_track |= OrvoReaderTrackId(r, t) == o.track;
            OrvoReaderClose(r);
        }
    }
    ::close(fd);
    return facts;
}

int run(const Options& o) {
    const MovieFacts facts = movie_facts(o);
    g_frames = facts.frames;
    if (o.sound == "-" && !facts.has_track && facts.frames > 0) {
        std::fprintf(stderr, "orvomix: the movie has no sound track %u; nothing is removed.\n", o.track);
    }

    if (exists(o.output) && !o.overwrite) {
        const std::string question = "The file '" + o.output + "' already exists. Do you want to overwrite it?";
        if (!StatusAsk(question.c_str(), 1)) {
            std::fprintf(stderr, "orvomix: %s exists; not overwritten (use /o).\n", o.output.c_str());
            return 1;
        }
    }

    Sound sound;
    OrvoMixTrack track{o.track, 1, 16, 1, 0, &sound, nullptr};
    if (o.sound != "-") {
        const fw::tools::WavStatus status = sound.wav.open(o.sound);
        if (status != fw::tools::WavStatus::kOk) {
            const std::string text = std::string("Error opening the audio input file.\n\n") + o.sound + ": " +
                                     fw::tools::WavStatusText(status);
            StatusMessage(text.c_str(), 1);
            return 1;
        }
        sound.wav.select(o.start_ms, o.end_ms);
        sound.loop = o.loop;
        const fw::tools::WavFormat& f = sound.wav.format();
        sound.convert.emplace(sound.wav, static_cast<uint32_t>(o.out_rate), static_cast<uint32_t>(o.out_channels));
        sound.frame_bytes = 2 * sound.convert->channels();
        track.rate = sound.convert->rate();
        track.channels = sound.convert->channels();
        track.bits = o.out_bits == 8 || o.out_bits == 16 ? static_cast<uint32_t>(o.out_bits) : f.bits;
        track.quality = static_cast<uint32_t>(o.level);
        track.fill = fill_sound;
    }

    StatusOpen("Orvo Mixer", o.movie.c_str(), nullptr);
    const uint32_t length = OrvoMix(o.movie.c_str(), o.output.c_str(), o.movie_offset, static_cast<uint32_t>(o.rate_num),
                                    o.rate_den, o.start_frame, 1, &track, mix_callback);
    if (length == 0) {
        StatusSet(g_cancelled ? "Cancelled." : "Nothing was written.");
        StatusClose(0);
        return 1;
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
