// Running the built command-line programs from tests: a shell line with its
// output (standard output and error together) and exit status.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

namespace fwtest {

struct ToolRun {
    int status = -1;  // exit status; -1 when the program did not exit normally
    std::string out;  // standard output and standard error, interleaved
};

// `s` in single quotes for the shell (quotes inside it escaped).
std::string shell_quoted(const std::string& s);

// The program `name` from the build's bin directory with its arguments, each
// quoted.
std::string tool_command(const char* name, const std::vector<std::string>& args);
inline std::string tool_command(const char* name, std::initializer_list<std::string> args) {
    return tool_command(name, std::vector<std::string>(args));
}

// Runs a shell line with standard error joined to standard output. With an
// `input` file the last command of the line reads its standard input from it;
// with none it inherits the test's.
ToolRun run_shell(const std::string& line, const std::string& input = {});

}  // namespace fwtest
