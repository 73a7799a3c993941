// kvt2exe's command line, read argument by argument (the player switches are
// one argument, or several, and must not be taken for kvt2exe's own). Two
// forms name the same job:
//   kvt2exe "out" "movie" ["switches"] ["movie" ...] [/o] [/#N]
//   kvt2exe "player" "out" "switches" [/o] [/#N] "movie" ...
// The second is the front end's: it starts with the player the program is to
// carry (orvoplay, or zembplw for Zembra movies; both are this platform's one
// player) and always passes the player switches, possibly empty, third. In
// the first form every switch argument but /o and /#N is a player switch.
#pragma once

#include <string>
#include <vector>

namespace fw::kvt2exe {

struct Job {
    std::string output;
    std::string switches;             // the player switches stored in the program
    std::vector<std::string> movies;  // names as given ("file" or "file|offset")
    bool overwrite = false;           // /o
};

// Reads the arguments (argv without the program). False with `error` set
// when they are not a job.
bool read_job(const std::vector<std::string>& args, Job& job, std::string& error);

// Checks the player switches as the player will read them (the movies,
// named "file|offset", decide whether the Orvo or the Zembra meanings
// apply). False with `error` set.
bool check_player_switches(const std::string& switches, const std::vector<std::string>& movies,
                           std::string& error);

}  // namespace fw::kvt2exe
