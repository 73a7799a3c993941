// kvt2exe "out" "movie" ["switches"] ["movie" ...] [/o]: makes a program that
// plays the movies: the player with every library of ours linked in, the
// movies appended, then the player switches and the trailer that names them.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "arg_line.h"
#include "command_line.h"
#include "compile.h"
#include "handles.h"
#include "kvt_status.h"
#include "kvt_strings.h"
#include "movie_input.h"

namespace {

using namespace fw::kvt2exe;

// These match the exit codes listed at the end of kHelp.
constexpr int kExitOk = 0, kExitFailure = 1, kExitUsage = 2;
constexpr char kCaption[] = "KVT Video Compiler";
// The player every compiled program starts with, beside kvt2exe.
constexpr char kPlayerFile[] = "orvoplay-static";

const char kUsage[] =
    "Usage: kvt2exe \"out\" \"movie\" [\"switches\"] [\"movie\" ...] [/o]   (kvt2exe --help for more)\n";

const char kHelp[] = R"(Usage: kvt2exe "out" "movie" ["switches"] ["movie" ...] [/o]
       kvt2exe "player" "out" "switches" [/o] "movie" ...

Makes the program "out", which plays the movies (Orvo or Zembra) one after
another with the player switches given in quotes ("/l2 /s"; orvoplay --help
lists them), as orvoplay would. The program holds the player with every
library of this suite linked in (system libraries such as SDL2 stay shared),
so it runs where SDL2 and the system's media libraries are installed. Run it
with /? to list the player's switches; switches given to it replace the
stored ones.

A movie is a file, "program|offset" (the movie at that offset of another
file), or a program made by kvt2exe (its movies are taken over). The second
form is the front end's: it names the player first (orvoplay or zembplw).
The readers name the movies inside the program "out|offset"; kvt2exe
prints each offset.

Switches:
  /o     overwrite an existing output without asking
  /#N    started by the front end N

Exit codes: 0 done, 1 failure, 2 bad arguments.
)";

// Bad arguments are reported twice: through StatusMessageTitle and, on stderr, the one-line usage.
int usage_error(const std::string& text) {
    StatusMessageTitle(text.c_str(), kCaption, 1);
    std::fputs(kUsage, stderr);
    return kExitUsage;
}

int failure(const std::string& text) {
    StatusMessageTitle(text.c_str(), kCaption, 1);
    return kExitFailure;
}

// The player file beside this program.
std::string player_path() {
    char self[PATH_MAX];
    // readlink does not terminate the text, so one byte is kept free and the returned length
    // builds the string; on failure the bare file name is used, which access then looks up
    // relative to the working directory.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return kPlayerFile;
    std::string dir(self, static_cast<size_t>(n));
    const size_t slash = dir.rfind('/');
    // Example: /opt/kvt/bin/kvt2exe gives /opt/kvt/bin/orvoplay-static; a link target without a
    // slash gives the bare name.
    return (slash == std::string::npos ? std::string() : dir.substr(0, slash + 1)) + kPlayerFile;
}

// An existing output is replaced only with /o or the user's yes.
bool may_overwrite(const Job& job) {
    // /o is tested first, so with /o the overwrite call is never made.
    if (job.overwrite || overwrite(job.output.c_str(), 0)) return true;
    StatusMessageTitle(
        ("The output " + job.output + " exists and was not overwritten (/o overwrites without asking).")
            .c_str(),
        kCaption, 1);
    return false;
}

std::string summary(const Job& job, const CompileResult& r) {
    std::string text = "Wrote " + job.output + " (" + std::to_string(r.bytes) + " bytes), movies at";
    // Example line: "Wrote out (1234567 bytes), movies at out|500000 out|501040", each name in the
    // form the readers accept.
    for (const uint64_t at : r.offsets) text += " " + job.output + "|" + std::to_string(at);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    // Help is looked for in every argument before anything else is parsed, so it wins wherever it
    // stands.
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h") || !std::strcmp(argv[i], "/?")) {
            std::fputs(kHelp, stdout);
            return kExitOk;
        }
    }
    fw::tools::ArgLine line;
    std::string error;
    // read_arg_line supplies line.owner, used at the end; read_job reads the same arguments again
    // on its own.
    if (!fw::tools::read_arg_line(argc, argv, line, error)) return usage_error(error);
    Job job;
    if (!read_job(std::vector<std::string>(argv + 1, argv + argc), job, error)) return usage_error(error);
    std::vector<MoviePiece> pieces;
    for (const std::string& m : job.movies)
        if (!find_movie_pieces(m, pieces, error)) return failure(error);
    std::vector<std::string> names;
    names.reserve(pieces.size());
    // Every piece is named "path|offset", even offset 0, because check_player_switches decides
    // Orvo or Zembra meanings from these names.
    for (const MoviePiece& p : pieces) names.push_back(p.path + "|" + std::to_string(p.offset));
    if (!check_player_switches(job.switches, names, error)) return usage_error(error);
    const std::string player = player_path();
    // All inputs and the player are checked before may_overwrite, so no question is asked for a
    // job that cannot be done.
    if (::access(player.c_str(), R_OK) != 0)
        return failure("The player " + player +
                       " that compiled programs start with cannot be read: " + std::strerror(errno) + '.');
    if (!may_overwrite(job)) return kExitFailure;

    // The status window exists only for the compile itself and lasts until main returns.
    fw::tools::StatusWindow status(kCaption, job.output.c_str(), nullptr);
    StatusSet(("Compiling " + job.output + "...").c_str());
    CompileResult result;
    if (std::string e = write_program(job.output, player, pieces, job.switches, result); !e.empty())
        return failure(e);
    const std::string text = summary(job, result);
    // With an owner from read_arg_line the summary goes to the status line, otherwise to stdout.
    if (line.owner != 0)
        StatusSet(text.c_str());  // the front end's summary
    else
        std::printf("%s\n", text.c_str());
    return kExitOk;
}
