// zembmix's switches: every number checked as a 64-bit value within its range.
#include "options.h"

#include <cstdio>
#include <optional>
#include <string_view>
#include <type_traits>

#include "switch_values.h"

namespace fw::zembmix {

const char kUsage[] =
    "Usage: zembmix \"movie.zmb\" \"sound\" | - \"output.zmb\" [switches]\n"
    "\n"
    "Gives the Zembra movie a sound track (or replaces the track with the same\n"
    "number); the sound \"-\" removes that track. Pictures, palettes and the\n"
    "other tracks are copied unchanged.\n"
    "The sound is anything a sound source reads: a PCM WAVE file, the sound of\n"
    "an Orvo, Zembra or AVI (PCM) movie, a list file (.lst) or numbered\n"
    "sequence of these, or a headerless PCM file (/y). A movie inside another\n"
    "file is named \"file|offset\".\n"
    "\n"
    "  /o        overwrite the output without asking\n"
    "  /p        loop the sound until the movie ends\n"
    "  /lN       sound compression level 0 to 299: 0 to 99 delta coding (0 =\n"
    "            lossless, the default; 4 = barely lossy, 99 = very lossy); plus\n"
    "            100 the transform codec (16-bit sound at 16000 Hz or more, other\n"
    "            sound is delta coded); above 199 loses 100 first\n"
    "  /tN       track to mix into, 1 to 7 (default 1)\n"
    "  /fR       force the movie's frame rate, 0.01 to 1000 (29.97 or 30000;1001)\n"
    "  /nN       start the sound at frame N (0 to 16777215; 0 and 1: at once);\n"
    "            /n-M after M milliseconds (up to 2147483647)\n"
    "  /rN       output sample rate, 1 to 65535 Hz (default: the sound's); other\n"
    "            rates are converted (averaging down, interpolating up)\n"
    "  /b8 /b16  output bits;  /c1 /c2  output channels (default: the sound's)\n"
    "  /sMS /eMS use the sound from MS milliseconds on, up to MS milliseconds\n"
    "            (0 to 2147483647; /e0: to the end); for a movie sound input\n"
    "            /s-N /e-N count its frames instead (1 to 16777215)\n"
    "  /iN       the sound track of a movie sound input: Orvo and AVI 0 = the\n"
    "            first; Zembra 1 to 7, 0 = the first with sound\n"
    "  /y1../y4  the sound is headerless PCM: 8-bit mono, 8-bit stereo, 16-bit\n"
    "            mono, 16-bit stereo, stored uncompressed; /y5 any file's bytes\n"
    "            as 8-bit mono\n"
    "  /dN       the rate of headerless PCM, 1 to 1000000 Hz (default 11025)\n"
    "  /kN       bytes to skip at the start of headerless PCM\n"
    "  /#N       report to the front end N\n"
    "\n"
    "Exit codes: 0 done, 1 failure, 2 bad arguments, 130 cancelled.\n";

int usage_error(const std::string& text) {
    std::fprintf(stderr, "zembmix: %s\n\n%s", text.c_str(), kUsage);
    return 2;
}

namespace {

constexpr int64_t kLastFrame = 16777215;  // frames are counted in 24 bits
constexpr int64_t kInt32Max = 2147483647;

// "file|offset" names a movie inside another file.
bool split_offset(std::string& name, uint32_t& offset) {
    const size_t bar = name.rfind('|');
    if (bar == std::string::npos) return true;
    const std::optional<int64_t> value = tools::parse_whole(std::string_view(name).substr(bar + 1));
    if (!value || *value < 0 || *value > 4294967295) return false;
    offset = static_cast<uint32_t>(*value);
    name.resize(bar);
    return true;
}

// Every numeric switch, checked against its range. False with `error` set.
bool read_numbers(tools::ArgLine& line, Options& o, std::string& error) {
    using tools::read_number;
    std::optional<int64_t> v;
    auto take = [&](char letter, int64_t low, int64_t high, const char* what, auto& field) {
        v.reset();
        if (!read_number(line, letter, low, high, what, v, error)) return false;
        if (v) field = static_cast<std::remove_reference_t<decltype(field)>>(*v);
        return true;
    };
    return take('L', 0, 299, "the sound compression level", o.level) &&
           take('T', 1, 7, "the track to mix into", o.track) &&
           take('N', -kInt32Max, kLastFrame, "a start frame, or minus milliseconds", o.start_frame) &&
           take('R', 1, 65535, "the output sample rate in Hz", o.out_rate) &&
           take('B', 8, 16, "bits per sample: only 8 or 16", o.out_bits) &&
           take('C', 1, 2, "1 or 2 channels", o.out_channels) &&
           take('S', -kLastFrame, kInt32Max, "milliseconds, or minus a frame of an Orvo sound", o.start_ms) &&
           take('E', -kLastFrame, kInt32Max, "milliseconds, or minus a frame of an Orvo sound; 0: to the end",
                o.end_ms) &&
           take('I', 0, 4294967295, "the track of a movie sound input", o.input_track) &&
           take('Y', 1, 5, "the headerless layout 1 to 5", o.raw_layout) &&
           take('D', 1, 1000000, "the rate of headerless sound in Hz", o.raw_rate) &&
           take('K', 0, kInt32Max, "bytes to skip at the start of headerless sound", o.skip_bytes);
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
        error = "Switch /e" + std::to_string(o.end_ms) + " ends the sound before /s" +
                std::to_string(o.start_ms) + " starts it.";
    }
    return !empty;
}

bool read_rate(tools::ArgLine& line, Options& o, std::string& error) {
    std::optional<tools::Fraction> rate;
    std::string written;
    if (!tools::read_fraction(line, 'F', "a frame rate", rate, error, &written)) return false;
    if (!rate) return true;
    const double fps = rate->num > 0 ? static_cast<double>(rate->num) / static_cast<double>(rate->den) : 0.0;
    if (fps < 0.01 || fps > 1000.0) {
        error = "Switch " + tools::switch_text('F', written) +
                ": out of range; give a frame rate from 0.01 to 1000 frames per second.";
        return false;
    }
    o.rate_num = static_cast<int32_t>(rate->num);
    o.rate_den = static_cast<uint32_t>(rate->den);
    return true;
}

}  // namespace

int read_options(tools::ArgLine& line, Options& o) {
    std::string error;
    if (!tools::read_flag(line, 'O', o.overwrite, error) || !tools::read_flag(line, 'P', o.loop, error) ||
        !read_numbers(line, o, error) || !read_rate(line, o, error) || !check_sound_part(o, error)) {
        return usage_error(error);
    }
    if (const std::string unknown = tools::leftover_switch(line.view()); !unknown.empty()) {
        return usage_error(tools::leftover_message(unknown, "OPLTNRBCSEIFYDK"));
    }
    o.raw_switch_unused = o.raw_layout == 0 && (o.raw_rate != 11025 || o.skip_bytes != 0);
    o.movie = line.next_name();
    o.sound = line.next_name();
    o.output = line.next_name();
    if (o.movie.empty() || o.sound.empty() || o.output.empty()) return usage_error("Three names are needed.");
    const std::string extra = line.next_name();
    if (!extra.empty()) return usage_error("Unexpected argument: " + extra);
    if (!split_offset(o.movie, o.movie_offset) ||
        (o.sound != "-" && !split_offset(o.sound, o.sound_offset))) {
        return usage_error(
            "A movie inside another file is named \"file|offset\" with an offset of 0 to 4294967295.");
    }
    return 0;
}

}  // namespace fw::zembmix
