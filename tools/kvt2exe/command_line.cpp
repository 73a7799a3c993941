// Reading kvt2exe's command line.
#include "command_line.h"

#include <strings.h>
#include <sys/stat.h>

#include <array>
#include <string_view>

#include "arg_line.h"
#include "common/format/movie_trailer.h"
#include "tools/orvoplay/options.h"

namespace fw::kvt2exe {

namespace {

// The players the front end names. Programs for Windows 3.1 and MS-DOS
// (zembpw6, zembply) cannot be made here.
constexpr std::array<std::string_view, 2> kPlayers = {"orvoplay", "zembplw"};
// Recognised only to be refused.
constexpr std::array<std::string_view, 2> kOtherSystemPlayers = {"zembpw6", "zembply"};

// The last path piece without a ".exe" ending.
std::string player_stem(const std::string& name) {
    // "/x/ORVOPLAY.EXE" gives "ORVOPLAY"; only '/' separates path pieces, and the ending is
    // matched without regard to case.
    const size_t slash = name.rfind('/');
    std::string stem = slash == std::string::npos ? name : name.substr(slash + 1);
    if (stem.size() > 4 && strcasecmp(stem.c_str() + stem.size() - 4, ".exe") == 0)
        stem.resize(stem.size() - 4);
    return stem;
}

// Whole names only, compared without regard to case.
bool is_one_of(const std::string& stem, std::span<const std::string_view> names) {
    for (const std::string_view n : names)
        if (stem.size() == n.size() && strncasecmp(stem.c_str(), n.data(), n.size()) == 0) return true;
    return false;
}

bool exists(const std::string& name) {
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0;
}

// A switch line written as a name: "/l2 /x". A name the front end guarded
// as "/./..." is unwrapped first.
bool looks_like_switches(const std::string& name) {
    // A name counts as switches when it starts with '/' after unwrapping and no file exists under
    // the name as given; an absolute path to an existing file stays a name.
    const std::string_view text = name.starts_with("/./") ? std::string_view(name).substr(2) : name;
    return text.starts_with('/') && !exists(name);
}

// "/./l2" becomes "/l2".
std::string unwrapped(const std::string& name) { return name.starts_with("/./") ? name.substr(2) : name; }

}  // namespace

// Two forms: player, output, switches, movies; or output and movies with the player switches after
// the first movie. /o and /O set overwrite anywhere, and arguments starting with "/#" are skipped.
bool read_job(const std::vector<std::string>& args, Job& job, std::string& error) {
    auto own_switch = [](const std::string& a) { return a == "/o" || a == "/O" || a.starts_with("/#"); };
    // Needs at least three arguments, the first naming a known player in either list.
    const bool front_end_form =
        args.size() >= 3 && !tools::is_switch_argument(args[0]) &&
        (is_one_of(player_stem(args[0]), kPlayers) || is_one_of(player_stem(args[0]), kOtherSystemPlayers));
    if (front_end_form && is_one_of(player_stem(args[0]), kOtherSystemPlayers)) {
        error = "Programs for Windows 3.1 or MS-DOS cannot be made here: " + args[0];
        return false;
    }
    size_t next = 0;
    if (front_end_form) {
        job.output = args[1];
        job.switches = unwrapped(args[2]);
        next = 3;
    }
    for (; next < args.size(); ++next) {
        const std::string& a = args[next];
        // Empty arguments are skipped.
        if (a.empty()) continue;
        if (own_switch(a)) {
            job.overwrite = job.overwrite || a == "/o" || a == "/O";
        } else if (job.output.empty() && !tools::is_switch_argument(a)) {
            job.output = a;
        } else if (!front_end_form && !job.movies.empty() &&
                   (tools::is_switch_argument(a) || looks_like_switches(a))) {
            if (!job.switches.empty()) job.switches += ' ';
            job.switches.append(unwrapped(a));
        } else if (tools::is_switch_argument(a)) {
            error = "Unexpected switch " + a + ": the player switches follow the first movie" +
                    std::string(front_end_form ? " (or come third after the player)." : ".");
            return false;
        } else {
            job.movies.push_back(a);
        }
    }
    if (job.output.empty() || job.movies.empty()) {
        error = "No input video filename and/or output EXE filename chosen.";
        return false;
    }
    return true;
}

// The switches are checked by the player's own option reader on the same line the player would
// get, with the movies appended.
bool check_player_switches(const std::string& switches, const std::vector<std::string>& movies,
                           std::string& error) {
    if (switches.size() > kMovieOptionsMaxBytes) {
        error = "The player switches are longer than " + std::to_string(kMovieOptionsMaxBytes) + " bytes.";
        return false;
    }
    std::string text = switches;
    // Each movie is added in quotes, so the reader's count of names can show whether the switches
    // themselves held a name.
    for (const std::string& m : movies) text += " \"" + m + '"';
    tools::ArgLine line(text);
    orvoplay::Options o;
    std::string why;
    if (!orvoplay::read_options(line, orvoplay::is_zembra_name, o, why)) {
        error = "The player switches \"" + switches + "\" are not the player's: " + why;
        return false;
    }
    if (o.movies.size() != movies.size()) {
        error = "The player switches \"" + switches + "\" hold a name; they take switches only.";
        return false;
    }
    return true;
}

}  // namespace fw::kvt2exe
