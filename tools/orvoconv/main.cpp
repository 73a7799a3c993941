// orvoconv "input" "output" [switches]: the converter. Any frame source to an
// AVI movie, an FLC animation, numbered stills, YUV4MPEG2 (".y4m", "-" or a
// pipe: 4:2:0 planes through the encoder's pixel conversion), raw 32-bit
// frames (".bgra") or (through the compressor) an Orvo movie; from an Orvo
// movie, ".y4m" and ".bgra" are decoder output instead (the 4:2:0 planes as
// the decoder holds them). ".wav" is a sound track as PCM WAVE. Files are
// written under the name plus ".tmp" and moved into place once complete; a
// device or FIFO is written directly.
#include <strings.h>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "arg_line.h"
#include "convert.h"
#include "kvt_status.h"
#include "kvt_strings.h"
#include "movie_convert.h"
#include "switch_values.h"

namespace {

using fw::orvoconv::kExitFailure;
using fw::orvoconv::kExitOk;
using fw::orvoconv::kExitUsage;
using fw::orvoconv::Options;

// Printed to standard error after every usage error; kHelp goes to standard output on request.
const char kUsage[] = "Usage: orvoconv \"input\" \"output\" [switches]   (orvoconv --help for more)\n";

const char kHelp[] = R"(Usage: orvoconv "input" "output" [switches]

Converts any input the frame sources read (Orvo movies, stills, numbered
sequences, list files, raw frame files, YUV4MPEG2 clips, movies appended to
programs). The output's extension chooses what is written:
  .avi   an AVI movie: uncompressed 24-bit, or 8-bit with a palette (/z1 to
         /z3), or Motion JPEG with /p; with the sound of the input's Orvo
         sound track as 16-bit PCM
  .flc   an FLC animation (needs 8-bit frames: /z1 to /z3); an output name
         without extension is a flic too
  .bmp .jpg .png .tga .tif, and with 8-bit frames .gif .pcx
         numbered stills: out.png with 250 frames writes out000.png to
         out249.png; JPEG quality is "JPEGLevel" of section [Framewright] of
         the profile (default 100)
  .orv   an Orvo movie, through the orvo compressor (same switches)
  .y4m   the pictures as YUV4MPEG2 4:2:0, converted from RGB exactly as the
         Orvo compressor converts its input (an odd last column or row
         pairs with itself for chroma)
  .bgra  the pictures as raw 32-bit pixels (blue, green, red, alpha; opaque
         unless /z1000 delivers the input's alpha)
  -      YUV4MPEG2 to standard output (also any pipe or device named
         without one of these extensions)
From an Orvo movie, .y4m, .bgra and - are the decoder's output instead: the
4:2:0 planes as decoded (monochrome for a grayscale movie), and its pictures
as 32-bit pixels; the frame-source switches do not apply there.
From any input with sound (a WAVE file, an Orvo, Zembra or AVI movie, a list,
headerless PCM with /l):
  .wav   the sound as PCM WAVE (an Orvo track as decoded, unless the sound
         switches below convert it)

Switches:
  /o     overwrite an existing output without asking
  /nN    sound track of an AVI output (1 = the first, the default; -1: none)
  /pN    AVI video as Motion JPEG of quality N (1 to 100)
  /tN    the sound track written to a .wav, counted from 1 as kvtinfo lists
         them (1 to 4294967295; default 1; /n does the same); for other
         outputs /t is the halftoning switch of the frame sources
  /rN /b8 /b16 /c1 /c2
         sound output rate (1 to 1000000 Hz), bits and channels (default:
         the input's), for .wav and .avi outputs
  /v     sound only (no pictures): for a .wav output; other outputs warn
         that their pictures are converted too
  /jMS /kMS
         the part of the sound from /j to /k milliseconds (/k0: to the end)
  /l1../l4 /gN /mN
         the sound input is headerless PCM: 8-bit mono, 8-bit stereo, 16-bit
         mono, 16-bit stereo, at /g Hz (default 11025), /m bytes skipped
  /s /e /f /a /x /y /w /h /z /; /q /i /$ /u /d /&"file"
         the frame-source switches (see orvo --help for /s to /h)
  /#N    started by the front end N

A file output is written as "name.tmp" and moved into place when complete;
a failed conversion leaves an older file untouched.

Exit codes: 0 done, 1 failure, 2 bad arguments, 130 cancelled.
)";

// Every argument problem ends here: the message through the status services, the short usage, and
// exit code 2.
int usage_error(const std::string& text) {
    StatusMessage(text.c_str(), 1);
    std::fputs(kUsage, stderr);
    return kExitUsage;
}

// The frame-source switches the converter takes for picture outputs.
bool is_picture_switch(const std::string& sw) {
    // The letters are upper case; the character after the slash is folded by clearing bit 0x20
    // when it is a lower-case letter, so "/z3" matches 'Z', while signs such as '(' are compared
    // as they are.
    constexpr std::string_view kPictureLetters = "FASEXYWH(){}[]:~;QI$UD&TZP";
    if (sw.size() < 2) return false;
    const char c = sw[1] >= 'a' && sw[1] <= 'z' ? static_cast<char>(sw[1] & ~0x20) : sw[1];
    return kPictureLetters.find(c) != std::string_view::npos;
}

// The second name of the line (names are the quoted items), or empty.
std::string output_name_of(std::string_view text) {
    // Works on a copy so that the real line keeps its items for read_options.
    fw::tools::ArgLine copy(text);
    int names = 0;
    // The guard allows at most one pass per character plus one, so the loop ends even if an item
    // consumes nothing.
    for (size_t guard = 0; guard <= text.size(); ++guard) {
        const char* p = copy.c_str();
        while (*p == ' ') ++p;
        if (*p == 0) break;
        const bool quoted = *p == '"';
        std::string item = copy.next_name();
        // Only items that start with a quote count as names: for "a.avi" "b.wav" the second one,
        // b.wav, is returned.
        if (quoted && ++names == 2) return item;
    }
    return {};
}

bool is_sound_name(const std::string& name) {
    const char* ext = HasExtension(name.c_str());
    return ext && strcasecmp(ext, ".wav") == 0;
}

// Reads the switches, then exactly two names. Returns 0 or the exit status of
// a usage error.
int read_options(fw::tools::ArgLine& line, Options& o) {
    std::string error;
    // Kept optional so that a typed /t1 can be told apart from the default.
    std::optional<int64_t> track, n_track;
    if (!fw::tools::read_flag(line, 'O', o.overwrite, error) ||
        !fw::tools::read_number(line, 'T', 1, 4294967295, "a sound track, 1 is the first", track, error) ||
        !fw::tools::read_number(line, 'N', 1, 4294967295, "a sound track, 1 is the first", n_track, error) ||
        !fw::orvoconv::read_sound_switches(line, o.sound, error)) {
        // The first reader to fail leaves its message in `error`; later switches are not read.
        return usage_error(error);
    }
    // Both switches are refused together even when they give the same number.
    if (track && n_track) return usage_error("Switches /t and /n both choose the sound track: give one.");
    if (n_track) track = n_track;
    if (track) o.track = static_cast<uint32_t>(*track);
    // True for any typed /t or /n, /t1 included; convert_sound_source passes it on to
    // sound_track_index.
    o.track_given = track.has_value();
    o.no_pictures = line.flag('V');
    // Any switch still on the line is one this program does not take for these outputs.
    if (const std::string rest = fw::tools::leftover_switch(line.view()); !rest.empty()) {
        // The names are not read yet, so the output's name is found on a copy of the line to pick
        // the clearer message for a sound output.
        if (is_picture_switch(rest) && is_sound_name(output_name_of(line.view())))
            return usage_error(
                "Switch " + rest +
                " is for picture outputs (.avi, .flc and stills); a sound output has no pictures.");
        // The letter list names the switches this path does take.
        return usage_error(fw::tools::leftover_message(rest, "OTNRBCJKMGL"));
    }
    // The names are read only after every switch has been checked.
    o.in = line.next_name();
    o.out = line.next_name();
    if (o.in.empty() || o.out.empty()) return usage_error("Give an input and an output name.");
    // A third name is refused rather than ignored.
    if (const std::string extra = line.next_name(); !extra.empty()) {
        return usage_error("Unexpected argument: " + extra + " (orvoconv writes one output).");
    }
    return 0;
}

// An existing file output is replaced only with /o or the user's yes.
bool may_overwrite(const Options& o) {
    // Standard output is never guarded; otherwise /o, or the answer from overwrite, lets the file
    // be replaced.
    if (o.out == "-" || o.overwrite || overwrite(o.out.c_str(), 0)) return true;
    StatusMessage(
        ("The output " + o.out + " exists and was not overwritten (/o overwrites without asking).").c_str(),
        1);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // Help is looked for anywhere among the arguments before anything is read, so "orvoconv a b
    // /?" prints help and exits 0.
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h") || !std::strcmp(argv[i], "/?")) {
            std::fputs(kHelp, stdout);
            return kExitOk;
        }
    }
    fw::tools::ArgLine line;
    std::string error;
    if (!fw::tools::read_arg_line(argc, argv, line, error)) return usage_error(error);
    // Lines that is_writer_output accepts go whole to run_converter, with the original arguments,
    // before read_options sees them.
    if (fw::orvoconv::is_writer_output(line)) return fw::orvoconv::run_converter(line, argc, argv);
    Options o;
    if (const int status = read_options(line, o); status != 0) return status;
    const char* out_ext = HasExtension(o.out.c_str());
    const bool wav = out_ext && strcasecmp(out_ext, ".wav") == 0;
    // These checks need the output's name, so they come after read_options.
    if (!wav && o.no_pictures)
        return usage_error("Switch /v (sound only) needs a .wav output; this output holds pictures.");
    if (!wav && o.sound.any)
        return usage_error("The sound switches (/r /b /c /j /k /l /g /m) are for .wav and .avi outputs.");
    // CheckForDup is skipped for standard output; when it refuses, the exit code is 1 with no
    // further message here.
    if (o.out != "-" && !CheckForDup(o.in.c_str(), o.out.c_str())) return kExitFailure;
    if (!may_overwrite(o)) return kExitFailure;
    // convert's own exit code becomes the program's.
    return fw::orvoconv::convert(o);
}
