// zemb "input" "output.zmb" [switches] [/#N]: the Zembra compressor.
#include <cstdio>
#include <cstring>
#include <string>

#include "arg_line.h"
#include "compress.h"
#include "kvt_status.h"
#include "options.h"

namespace {

// Printed on standard error after an argument error.
constexpr const char* kUsage = "Usage: zemb \"input\" \"output.zmb\" [switches]   (zemb --help for more)\n";

// Printed for --help, -h or /? without a front end; the exit codes it lists are those main() and
// compress() return.
constexpr const char* kHelp = R"(Usage: zemb "input" "output.zmb" [switches]

Compresses any input a frame source reads (YUV4MPEG2 clips, Orvo, Zembra,
AVI, MP4/QuickTime and FLI/FLC movies, stills, numbered sequences, list and
raw frame files, movies appended to programs) into a Zembra movie: 8-bit
pictures of 4 x 4 blocks with a best palette per scene, and the input's sound
compressed. Pictures whose size is not a multiple of 4 get their right and
bottom edges repeated up to the next multiple. The whole clip is held in
memory while the data rate is searched (at most 4 GB of pictures).

Switches (a switch /-x cancels an earlier /x):
  /nN    data rate: 0 lossless (every block exactly as mapped to the
         palette); above 200, bytes per second of the whole file; 1 to 200,
         percent of the uncompressed 24-bit rate (default 250000)
  /mN    peak frame size: up to 10, a multiple of the frame's share of the
         data rate; above 10, bytes per second (default 3)
  /lN    sound: -1 none; 0 to 99 delta coding at that level (0 lossless);
         plus 100 the transform codec (16-bit sound at 16000 Hz or more;
         other sound is delta coded); above 199 loses 100 first (default 0)
  /rN /bN /cN
         sound rate in Hz, 8 or 16 bits, 1 or 2 channels (default: the
         input's)
  /kN    a frame without skipped blocks at least every N frames
  /jN    a frame without skipped blocks where at least N percent of the
         4 x 4 blocks changed (mean absolute brightness difference above 12)
  /p1    interlaced: half the lines are coded, players show every second
         line; /p2 doubled: half the lines, players show each line twice
  /uN    a new palette at least every N frames (besides the scene changes
         zemb finds itself)
  /qN /iN /$N /&file /dN /tN /zN
         palette window size and first entry, rotation, a palette file,
         system colours (1 always, 2 never), halftoning, and the 8-bit input
         choice (/z2 new palettes, /z3 new on changes, plus 100 bilinear or
         200 nearest scaling): any of these hands the palettes to the frame
         source instead of zemb's scene palettes
  /sN /eN /fN /aN /xN /yN /wN /hN /(N /)N /~1 /:N /{N /[N /]N /}N /;N
         frame range, rates, crop, scale and picture filters, as for orvo
  /o     overwrite an existing output without asking
  /#N    started by the front end N: status and questions travel as records
         on standard output and standard input

/vN (preview frames) and /@ (hint file) are taken with a warning that they
have no effect here. Any other switch is an error.

The output is written as "output.zmb.tmp" and renamed when complete.

Exit codes: 0 done, 1 failure, 2 bad arguments, 130 cancelled.
)";

// Checked before any parsing, so --help or -h gives help even on a line that would not parse. Each
// argument is matched exactly.
bool wants_help(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
    }
    return false;
}

}  // namespace

// Order: plain help, reading the line, parsing the switches, /? help, then the compression. A line
// that cannot be read gets the usage text in any case. A switch error prints it only when no front
// end started the program. Both kinds of error exit with the usage code.
int main(int argc, char** argv) {
    if (wants_help(argc, argv)) {
        std::fputs(kHelp, stdout);
        return fw::zemb::kExitOk;
    }
    fw::tools::ArgLine line;
    std::string error;
    if (!fw::tools::read_arg_line(argc, argv, line, error)) {
        StatusMessage(error.c_str(), 1);
        std::fputs(kUsage, stderr);
        return fw::zemb::kExitUsage;
    }
    fw::zemb::Options options;
    if (!fw::zemb::parse_options(line, options, error)) {
        StatusMessage(error.c_str(), 1);
        if (line.owner == 0) std::fputs(kUsage, stderr);
        return fw::zemb::kExitUsage;
    }
    if (options.help) {
        // Under a front end nothing is printed and the run just ends successfully.
        if (line.owner == 0) std::fputs(kHelp, stdout);
        return fw::zemb::kExitOk;
    }
    return fw::zemb::compress(options, line.owner);
}
