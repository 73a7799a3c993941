// The player inside a program made by kvt2exe: it finds its own file, reads
// the movies and player switches stored at its end and plays them. Switches
// given on the command line replace the stored ones; /? lists them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "arg_line.h"
#include "handles.h"
#include "kvt_status.h"
#include "program_movies.h"
#include "tools/orvoplay/options.h"
#include "tools/orvoplay/player.h"

namespace {

constexpr int kExitFailure = 1;

// Only '/' separates; "/opt/x/play" gives "play", a name without a slash is returned whole.
std::string base_name(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Checked before the stored movies are looked for, so help works even when the file holds none.
bool wants_help(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h") || !std::strcmp(argv[i], "/?"))
            return true;
    return false;
}

// The stored switch line as arguments: split at blanks outside double quotes.
std::vector<std::string> split_switches(const std::string& text) {
    // Quote characters stay in the items and only keep blanks from splitting: /t"a b" /f gives
    // `/t"a b"` and `/f`. Runs of blanks give no empty items.
    std::vector<std::string> out;
    std::string item;
    bool quoted = false;
    for (const char c : text) {
        if (c == '"') quoted = !quoted;
        if (!quoted && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
            if (!item.empty()) out.push_back(std::move(item));
            item.clear();
            continue;
        }
        item += c;
    }
    if (!item.empty()) out.push_back(std::move(item));
    return out;
}

// This program's own file, read through /proc/self/exe.
bool own_movies(std::string& self, fw::tools::ProgramMovies& stored, std::string& error) {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    // A failed link read leaves `self` empty, so the message in main names the program instead.
    if (n <= 0) {
        error = std::string("cannot find its own file: ") + std::strerror(errno);
        return false;
    }
    self.assign(path, static_cast<size_t>(n));
    // Opened through the same link rather than by the path just read; the trailer is then read
    // against the size fstat gives.
    const fw::tools::Descriptor fd(::open("/proc/self/exe", O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
        error = std::string("cannot read its own file: ") + std::strerror(errno);
        return false;
    }
    const fw::MovieTrailerError e =
        fw::tools::read_program_movies(fd.get(), static_cast<uint64_t>(st.st_size), stored);
    if (e != fw::MovieTrailerError::kNone) {
        error = fw::movie_trailer_error_text(e);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string program = base_name(argc > 0 ? argv[0] : "player");
    if (wants_help(argc, argv)) {
        fw::orvoplay::print_usage(stdout, program.c_str());
        return 0;
    }
    std::vector<std::string> args{program};
    // Only switches other than /#N count as the user's: any one of them drops the whole stored
    // switch line, while /#N alone keeps it.
    bool user_switches = false;
    for (int i = 1; i < argc; ++i) {
        // Any argument that is not a switch ends the run with a usage error, as only stored movies
        // are played.
        if (!fw::tools::is_switch_argument(argv[i]))
            return fw::orvoplay::usage_error(
                std::string("This program plays the movies stored in it and takes switches only: ") + argv[i],
                program.c_str());
        user_switches = user_switches || std::strncmp(argv[i], "/#", 2) != 0;
    }
    std::string self, error;
    fw::tools::ProgramMovies stored;
    if (!own_movies(self, stored, error)) {
        // Said through the status services, so that a front end (/#N) gets it
        // as a message record.
        fw::tools::ArgLine line;
        std::string ignored;
        // Read only so the status services see the front end's /#N before the message; a parse
        // error is ignored here.
        fw::tools::read_arg_line(argc, argv, line, ignored);
        const std::string text =
            "No movie can be played from " + (self.empty() ? program : self) + ": " + error + '.';
        StatusMessageTitle(text.c_str(), "Orvo Player", 1);
        return kExitFailure;
    }
    // Each stored movie becomes an argument naming this file with its offset after "|", e.g.
    // "/opt/x/play|8192".
    for (const fw::tools::StoredMovie& m : stored.movies)
        args.push_back(self + "|" + std::to_string(m.offset));
    if (!user_switches)
        for (std::string& s : split_switches(stored.options)) args.push_back(std::move(s));
    // The command line's switches come after the movies and after any stored switches.
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);

    std::vector<const char*> pointers;
    pointers.reserve(args.size());
    // The pointers point into `args`, which is not changed again while run_player uses them.
    for (const std::string& a : args) pointers.push_back(a.c_str());
    return fw::orvoplay::run_player(static_cast<int>(pointers.size()), pointers.data(), program.c_str());
}
