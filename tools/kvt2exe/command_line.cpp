// Reading kvt2exe's command line.
#include "command_line.h"

#include <strings.h>
#include <sys/stat.h>

#include <array>
#include <string_view>

#include "common/format/movie_trailer.h"
#include "switch_values.h"
#include "tools/orvoplay/options.h"

namespace fw::kvt2exe {

namespace {

// The players the front end names. Programs for Windows 3.1 and MS-DOS
// (zembpw6, zembply) cannot be made here.
constexpr std::array<std::string_view, 2> kPlayers = {"orvoplay", "zembplw"};
constexpr std::array<std::string_view, 2> kOtherSystemPlayers = {"zembpw6", "zembply"};

// The last path piece without a ".exe" ending.
std::string player_stem(const std::string& name) {
    const size_t slash = name.rfind('/');
    std::string stem = slash == std::string::npos ? name : name.substr(slash + 1);
    if (stem.size() > 4 && strcasecmp(stem.c_str() + stem.size() - 4, ".exe") == 0) stem.resize(stem.size() - 4);
    return stem;
}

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
    if (name.empty()) return true;
    const std::string_view text = name.starts_with("/./") ? std::string_view(name).substr(2) : name;
    return text.starts_with('/') && !exists(name);
}

std::string unwrapped(const std::string& name) { return name.starts_with("/./") ? name.substr(2) : name; }

}  // namespace

bool read_job(tools::ArgLine& line, Job& job, std::string& error) {
    if (!tools::read_flag(line, 'O', job.overwrite, error)) return false;
    if (const std::string rest = tools::leftover_switch(line.view()); !rest.empty()) {
        error = tools::leftover_message(rest, "O");
        return false;
    }
    // Every name in order; an empty quoted one ("" for no switches) counts.
    std::vector<std::string> names;
    while (line.view().find_first_not_of(' ') != std::string_view::npos) {
        const size_t before = line.view().size();
        names.push_back(line.next_name());
        if (line.view().size() >= before) break;  // nothing was taken off
    }
    size_t next = 0;
    if (!names.empty() && names.size() >= 3 && is_one_of(player_stem(names[0]), kOtherSystemPlayers)) {
        error = "Programs for Windows 3.1 or MS-DOS cannot be made here: " + names[0];
        return false;
    }
    const bool front_end_form = names.size() >= 3 && is_one_of(player_stem(names[0]), kPlayers);
    if (front_end_form) {
        job.output = names[1];
        job.switches = unwrapped(names[2]);
        next = 3;
    } else if (!names.empty()) {
        job.output = names[0];
        next = 1;
    }
    bool have_switches = front_end_form;
    for (; next < names.size(); ++next) {
        const std::string& n = names[next];
        if (!have_switches && !job.movies.empty() && looks_like_switches(n)) {
            job.switches = unwrapped(n);
            have_switches = true;
        } else if (!n.empty()) {
            job.movies.push_back(n);
        }
    }
    if (job.output.empty() || job.movies.empty()) {
        error = "No input video filename and/or output EXE filename chosen.";
        return false;
    }
    return true;
}

bool check_player_switches(const std::string& switches, const std::vector<std::string>& movies,
                           std::string& error) {
    if (switches.size() > kMovieOptionsMaxBytes) {
        error = "The player switches are longer than " + std::to_string(kMovieOptionsMaxBytes) + " bytes.";
        return false;
    }
    std::string text = switches;
    for (const std::string& m : movies) text += " \"" + m + '"';
    tools::ArgLine line(text);
    orvoplay::Options o;
    std::string why;
    if (!orvoplay::read_options(line, orvoplay::is_zembra_name, o, why)) {
        error = "The player switches \"" + switches + "\" are not the player's: " + why;
        return false;
    }
    return true;
}

}  // namespace fw::kvt2exe
