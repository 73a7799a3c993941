// orvoconv "input" "output" [switches] [/#N]: the converter.
#include <strings.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "arg_line.h"
#include "convert.h"
#include "kvt_input.h"
#include "kvt_status.h"
#include "kvt_strings.h"
#include "orvo_decode.h"

namespace {

using namespace fw::orvoconv;

constexpr const char* kUsage = "Usage: orvoconv \"input\" \"output\" [switches]   (orvoconv --help for more)\n";
constexpr const char* kHelp = R"(Usage: orvoconv "input" "output" [switches]
Converts any input the frame sources read (Orvo movies, stills, numbered
sequences, list files, raw frame files, YUV4MPEG2 clips, movies appended to
programs) into:
  .avi   an AVI movie: uncompressed 24-bit, or 8-bit with a palette (/z1 to
         /z3), or Motion JPEG with /p; with the sound of the input's Orvo
         sound track (16-bit PCM)
  .flc   an FLC animation (needs 8-bit frames: /z1 to /z3); an output name
         without extension is a flic too
  .bmp .jpg .png .tga .tif, and with 8-bit frames .gif .pcx
         numbered stills: out.png with 250 frames writes out000.png to
         out249.png; JPEG quality is "JPEGLevel" of section [Framewright] of
         the profile (default 100)
  .orv   an Orvo movie, through the orvo compressor (same switches)
From an Orvo movie also:
  .y4m   (or "-" for standard output) the decoded 4:2:0 planes
  .bgra  raw 32-bit frames
  .wav   one sound track as PCM WAVE
Switches:
  /o      overwrite existing output without asking
  /nN     sound track (1 = the first, the default); /n-1 writes no sound
  /pN     AVI video as Motion JPEG of quality N (1 to 100)
  /s /e /f /a /x /y /w /h /z /; and the palette switches /q /i /$ /u /d /t
  /&"file"  as for the frame sources (see orvo --help for /s to /h)
Every output is written under its name plus ".tmp" and moved into place
only when complete: a failed conversion leaves an older file untouched.
Exit codes: 0 done, 1 failure, 2 bad arguments, 130 cancelled.
)";

bool wants_help(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "/?") == 0)
            return true;
    return false;
}

bool has_extension(const std::string& name, const char* ext) {
    const char* e = HasExtension(name.c_str());
    return e && strcasecmp(e, ext) == 0;
}

// Orvo output: the compressor beside this program takes the same line
// without the converter's own switches (/p, /n).
int run_compressor(int argc, char** argv) {
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return kExitFailure;
    self[n] = 0;
    std::string path = self;
    path = path.substr(0, path.rfind('/') + 1) + "orvo";
    std::vector<char*> args{path.data()};
    for (int i = 1; i < argc; ++i) {
        const char c = argv[i][0] == '/' && argv[i][1] ? static_cast<char>(argv[i][1] | 0x20) : 0;
        if (fw::tools::is_switch_argument(argv[i]) && (c == 'p' || c == 'n')) continue;
        args.push_back(argv[i]);
    }
    args.push_back(nullptr);
    ::execv(path.c_str(), args.data());
    std::fprintf(stderr, "Can't start the compressor %s.\n", path.c_str());
    return kExitFailure;
}

void read_source_switches(fw::tools::ArgLine& line, SourceSwitches& s) {
    GFileCommandLine(line.data(), &s.flags, &s.force_num, &s.force_den, &s.adjust_num, &s.adjust_den, &s.denoise,
                     &s.smooth, &s.contrast, &s.brightness, &s.gamma, &s.black_clamp, &s.scale_width,
                     &s.scale_height, &s.crop_x, &s.crop_y, &s.crop_width, &s.crop_height, &s.start, &s.end,
                     &s.palette_interval, &s.palette_first, &s.palette_count, &s.palette_rotation,
                     &s.system_colours, &s.halftone, s.palette_file);
}

}  // namespace

int main(int argc, char** argv) {
    if (wants_help(argc, argv)) {
        std::fputs(kHelp, stdout);
        return kExitOk;
    }
    fw::tools::ArgLine line;
    std::string error;
    if (!fw::tools::read_arg_line(argc, argv, line, error)) {
        StatusMessage(error.c_str(), 1);
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    ConvertOptions o;
    o.overwrite = line.flag('O');
    // /n: whether it was given, and its number.
    fw::tools::ArgLine copy(line.view());
    bool found = false;
    line.text('N', "", &found);
    o.track_given = found;
    o.track = copy.number('N', 1);
    const int32_t quality = line.number('P', 0);
    o.mjpeg_quality = static_cast<uint32_t>(quality < 0 ? 0 : quality > 100 ? 100 : quality);
    // Sound-source switches: no sound source reads them yet.
    for (const char letter : {'J', 'K', 'M', 'R', 'B', 'C', 'G', 'L'}) {
        bool given = false;
        line.text(letter, "", &given);
        if (given) StatusMessage((std::string("The sound switch /") + static_cast<char>(letter | 0x20) +
                                  " is not available yet and is ignored.").c_str(), 0);
    }
    const bool no_video = line.flag('V');
    read_source_switches(line, o.source);
    o.input = line.next_name();
    o.output = line.next_name();
    std::string rest(line.view());
    rest.erase(0, rest.find_first_not_of(' '));
    if (o.input.empty() || o.output.empty() || !rest.empty()) {
        StatusMessage(rest.empty() ? "An input and an output name are needed." : ("Unknown switch or name: " + rest).c_str(), 1);
        if (line.owner == 0) std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    if (!CheckForDup(o.input.c_str(), o.output.c_str())) return kExitUsage;
    if (has_extension(o.output, ".orv")) return run_compressor(argc, argv);
    if (has_extension(o.output, ".wav")) return decode_sound(o.input, o.output, o.track < 1 ? 1u : static_cast<uint32_t>(o.track));
    if (no_video) {
        StatusMessage("Without video (/v) only a .wav output can be written.", 1);
        return kExitUsage;
    }
    if (o.output == "-" || has_extension(o.output, ".y4m") || has_extension(o.output, ".bgra"))
        return decode_pictures(o.input, o.output);
    StatusOpen("Orvo Converter", (o.input + " -> " + o.output).c_str(), nullptr);
    std::string summary;
    const int code = convert_movie(o, line.owner, summary);
    StatusClose(line.owner != 0 ? 1 : 0);
    if (!summary.empty()) std::fprintf(stderr, "%s\n", summary.c_str());
    return code;
}
