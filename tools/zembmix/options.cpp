// zembmix's switches: the mixers' shared switch reader with zembmix's track
// range and usage.
#include "options.h"

namespace fw::zembmix {

// Printed by main for --help, -h or /?, and handed through kRules to the shared reader to go with
// usage errors.
const char kUsage[] =
    "Usage: zembmix \"movie.zmb\" \"sound\" | - \"output.zmb\" [switches]\n"
    "\n"
    "Gives the Zembra movie a sound track (or replaces the track with the same\n"
    "number); the sound \"-\" removes that track. Pictures, palettes and the\n"
    "other tracks are copied unchanged.\n"
    "The sound is anything a sound source reads: a PCM WAVE file, the sound of\n"
    "an Orvo, Zembra, AVI or QuickTime/MP4 movie, a list file (.lst) or\n"
    "numbered sequence of these, or a headerless PCM file (/y). A movie inside\n"
    "another file is named \"file|offset\".\n"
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
    "            first; Zembra 1 to 7, 0 = the first with sound; QuickTime/MP4\n"
    "            1 = the first (0 too)\n"
    "  /y1../y4  the sound is headerless PCM: 8-bit mono, 8-bit stereo, 16-bit\n"
    "            mono, 16-bit stereo, stored uncompressed; /y5 any file's bytes\n"
    "            as 8-bit mono\n"
    "  /dN       the rate of headerless PCM, 1 to 1000000 Hz (default 11025)\n"
    "  /kN       bytes to skip at the start of headerless PCM\n"
    "  /#N       report to the front end N\n"
    "\n"
    "Exit codes: 0 done, 1 failure, 2 bad arguments, 130 cancelled.\n";

namespace {

// Passes the program name, this usage text, the limits 1 and 7 and a description to the shared
// mixer reader; the usage gives /t that same range of 1 to 7.
const tools::MixerRules kRules = {"zembmix", kUsage, 1, 7, "the track to mix into"};

}  // namespace

// Forwards to the shared mixer helper with the same rules, so errors found by main's argument-line
// reading are reported like those found while reading the switches.
int usage_error(const std::string& text) { return tools::mix_usage_error(kRules, text); }

// All switch reading is in read_mix_options; zembmix adds only its rules, and its Options
// constructor sets the default level 0.
int read_options(tools::ArgLine& line, Options& o) { return tools::read_mix_options(line, kRules, o); }

}  // namespace fw::zembmix
