// orvoconv "in.orv" "out.y4m" | "out.bgra" | "out.wav" | - [/tN] [/o]: decodes every
// frame of an Orvo movie. ".y4m" writes the 4:2:0 planes as the decoder holds
// them, cropped to the picture (monochrome for grayscale movies); ".bgra"
// writes raw 32-bit frames (blue, green, red, alpha) at the display size;
// ".wav" writes sound track N (1-based, default 1) as PCM WAVE. "-" as the
// output writes Y4M to standard output. Files are written under the name plus
// ".tmp" and moved into place once complete; a device or FIFO is written
// directly.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "arg_line.h"
#include "convert.h"
#include "kvt_status.h"
#include "kvt_strings.h"
#include "switch_values.h"

namespace {

using fw::orvoconv::kExitFailure;
using fw::orvoconv::kExitOk;
using fw::orvoconv::kExitUsage;
using fw::orvoconv::Options;

const char kUsage[] = "Usage: orvoconv \"in.orv\" \"out.y4m\" | \"out.bgra\" | \"out.wav\" | - [switches]   (orvoconv --help for more)\n";

const char kHelp[] = R"(Usage: orvoconv "in.orv" "out.y4m" | "out.bgra" | "out.wav" | - [switches]

Decodes an Orvo movie. The output's extension chooses what is written:
  .y4m   the pictures as YUV4MPEG2 (4:2:0, or monochrome for a grayscale movie)
  .bgra  the pictures as raw 32-bit pixels (blue, green, red, alpha) at the
         display size
  .wav   a sound track as PCM WAVE
  -      YUV4MPEG2 to standard output (also any pipe or device named
         without one of these extensions)

Switches:
  /tN    the sound track written to a .wav, counted from 1 as kvtinfo lists
         them (1 to 4294967295; default 1)
  /o     overwrite an existing output without asking
  /#N    started by the front end N

A file output is written as "name.tmp" and moved into place when complete;
a device or FIFO output is written directly.

Exit codes: 0 done, 1 failure, 2 bad arguments.
)";

int usage_error(const std::string& text) {
    StatusMessage(text.c_str(), 1);
    std::fputs(kUsage, stderr);
    return kExitUsage;
}

// Reads the switches, then exactly two names. Returns 0 or the exit status of
// a usage error.
int read_options(fw::tools::ArgLine& line, Options& o) {
    std::string error;
    std::optional<int64_t> track;
    if (!fw::tools::read_flag(line, 'O', o.overwrite, error) ||
        !fw::tools::read_number(line, 'T', 1, 4294967295, "a sound track, 1 is the first", track, error)) {
        return usage_error(error);
    }
    if (track) o.track = static_cast<uint32_t>(*track);
    if (const std::string rest = fw::tools::leftover_switch(line.view()); !rest.empty()) {
        return usage_error(fw::tools::leftover_message(rest, "OT"));
    }
    o.in = line.next_name();
    o.out = line.next_name();
    if (o.in.empty() || o.out.empty()) return usage_error("Give an input and an output name.");
    if (const std::string extra = line.next_name(); !extra.empty()) {
        return usage_error("Unexpected argument: " + extra + " (orvoconv writes one output).");
    }
    return 0;
}

// An existing file output is replaced only with /o or the user's yes.
bool may_overwrite(const Options& o) {
    if (o.out == "-" || o.overwrite || overwrite(o.out.c_str(), 0)) return true;
    StatusMessage(("The output " + o.out + " exists and was not overwritten (/o overwrites without asking).").c_str(),
                  1);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h") || !std::strcmp(argv[i], "/?")) {
            std::fputs(kHelp, stdout);
            return kExitOk;
        }
    }
    fw::tools::ArgLine line;
    std::string error;
    if (!fw::tools::read_arg_line(argc, argv, line, error)) return usage_error(error);
    Options o;
    if (const int status = read_options(line, o); status != 0) return status;
    if (o.out != "-" && !CheckForDup(o.in.c_str(), o.out.c_str())) return kExitFailure;
    if (!may_overwrite(o)) return kExitFailure;
    return fw::orvoconv::convert(o);
}
