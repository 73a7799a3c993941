// orvo "input" "output" [switches] [/#N]: the Orvo compressor.
#include <cstdio>
#include <cstring>
#include <string>

#include "arg_line.h"
#include "encode.h"
#include "kvt_status.h"
#include "options.h"

namespace {

// Short usage written to standard error after an argument error.
constexpr const char* kUsage = "Usage: orvo \"input\" \"output.orv\" [switches]   (orvo --help for more)\n";

// Full help, printed for --help or -h before anything is parsed, and for /? only when no front end
// owns the run.
constexpr const char* kHelp = R"(Usage: orvo "input" "output.orv" [switches]

Compresses an input into an Orvo movie. The input may be a YUV4MPEG2 clip
(4:2:0 as C420, C420jpeg, C420paldv or C420mpeg2; C444; Cmono, which is
compressed as grayscale), an Orvo or Zembra movie, an AVI movie (uncompressed,
RLE8, Motion JPEG or H.264), an MP4/QuickTime movie with H.264 video, a FLI/FLC animation, an RLA image, a PNG, JPEG,
TIFF, GIF, BMP, PCX or TGA still, a numbered sequence of stills ("shot???.png*1-48": the files
shot001.png to shot048.png; "*48-1" runs backwards; without "-last" the run
ends at the first missing number), a raw frame file (RAWB), a list file (.lst:
one input per line, each optionally with /s first, /e last and /l repeat
count; # starts a comment) or a movie appended to a program ("program|offset").
"-" as the input, or a named pipe, is read as a YUV4MPEG2 stream while it
arrives (standard input is copied to a temporary file first unless /e is
given, so that its frames can be counted).

Switches (a switch /-x cancels an earlier /x):
  /dN    data rate: above 200, bytes per second; 1 to 200, percent of the
         uncompressed 24-bit rate of the input (default 400000)
  /mN    peak frame size: up to 10, a multiple of the frame's share of the
         data rate; above 10, bytes per second (default 3; 2.5 and 30000;1001
         style fractions are fine)
  /pN    frames looked ahead when sharing out the data rate, 2 to 64 (default 8)
  /kN    a key frame at least every N frames (default: none forced)
  /jN    a key frame where at least N percent of the picture changed
         (1 to 100; default: off). The picture is cut into 8 x 8 blocks of
         luma (smaller at the right and bottom edges); a block has changed
         when the mean absolute difference of its luma samples from the
         previous input frame is above 12.
  /iN    playback scaling (the input is halved in that direction and the
         player enlarges it): 0 none, 1 height doubled, 2 height interlaced,
         3 width doubled, 4 width and height doubled, 5 width doubled and
         height interlaced; plus 100 to compress as grayscale
  /zN    scaling and halving quality: 0 bicubic (halving averages pixels),
         100 bilinear (averages), 200 nearest (drops pixels); plus 1000 for
         an alpha plane (from inputs that have one: Orvo movies with alpha,
         32-bit TGA, TIFF with an alpha sample)
  /sN    first input frame (1 is the first; default 1)
  /eN    last input frame (default: the last)
  /fN    frame rate the input's frames play at (frames are neither added
         nor dropped): 25, 29.97, 30000;1001; a negative value is a frame
         period in milliseconds (-40), below -1500 in 1/100000 second
  /aN    frame rate of the output, reached by repeating or dropping frames
         (same forms as /f)
  /xN /yN /wN /hN
         crop window: left column, top row, width and height (0: all);
         a negative /x or /y puts a black border first
  /(N /)N
         scaled width and height before cropping: pixels, or a negative
         multiple of the input size (/(-2 twice as wide, /)-0.5 half as
         high); /(-1 keeps the aspect ratio with the other side
  /~1    de-noise (3 x 3 median)
  /:N    smoothing in percent (shrinks and enlarges the picture again)
  /{N    contrast stretch 0 to 128
  /[N    brightness in percent (default 100)
  /]N    gamma (default 1; 2.2 brightens the mid-tones)
  /}N    black clamp: pixels whose red, green and blue are all at or below
         N become black
  /;N    de-interlace: 1 keeps the even lines, 2 the odd lines, plus 8
         blends in the other field
  /@name hint file: one line per span of frames,
         "start, end, rate, peak, key" (rate as /d, peak as /m, key 1 makes
         the span's first frame a key frame; empty fields keep the switches'
         values); /@"*name" deletes the file once read
  /o     overwrite an existing output without asking
  /#N    started by the front end N: status and questions travel as records
         on standard output and standard input

Other switches of the compressor's option dialog (/l /r /b /c) are taken
with a warning that they are not available for this input yet. Any other
switch is an error.

The output is written as "output.orv.tmp" and renamed when complete.
Ctrl-C asks whether to cancel (without a terminal it cancels at once); a
cancelled run keeps the frames compressed so far.

Exit codes: 0 done, 1 failure, 2 bad arguments, 130 cancelled.
)";

// Every argument is scanned before read_arg_line runs, so --help or -h works even when the rest of
// the line would be rejected.
bool wants_help(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
    }
    return false;
}

}  // namespace

// Control runs in a fixed order: a plain help check, read_arg_line to split the arguments into an
// ArgLine (which also supplies the owner given by /#N), parse_options to take the switches and the
// two names off that line, and then compress, whose return value becomes the process exit code.
int main(int argc, char** argv) {
    if (wants_help(argc, argv)) {
        std::fputs(kHelp, stdout);
        return fw::orvo::kExitOk;
    }
    fw::tools::ArgLine line;
    std::string error;
    if (!fw::tools::read_arg_line(argc, argv, line, error)) {
        // A line that can't be split is reported through StatusMessage, followed by the usage
        // text, and ends with exit code 2.
        StatusMessage(error.c_str(), 1);
        std::fputs(kUsage, stderr);
        return fw::orvo::kExitUsage;
    }
    fw::orvo::Options options;
    if (!fw::orvo::parse_options(line, options, error)) {
        StatusMessage(error.c_str(), 1);
        // When a front end owns the run, standard output carries its records, so the usage text is
        // printed only for a run started from a terminal; the exit code is 2 either way.
        if (line.owner == 0) std::fputs(kUsage, stderr);
        return fw::orvo::kExitUsage;
    }
    if (options.help) {
        // /? asks for help through the switch parser; with a front end nothing is printed, but the
        // exit code is still 0.
        if (line.owner == 0) std::fputs(kHelp, stdout);
        return fw::orvo::kExitOk;
    }
    // compress opens and closes the status services itself and returns one of the exit codes from
    // encode.h.
    return fw::orvo::compress(options, line.owner);
}
