/*
 * Builds shell lines for the built programs, with every word single-quoted, and runs them through
 * popen with standard error folded into the captured output. run_shell reads all output before
 * pclose, then maps a normal exit to its status and anything else to -1.
 */
#include "tests/support/tool_run.h"

#include <sys/wait.h>

#include <cstdio>

#include "tests/support/test_env.h"

namespace fwtest {

std::string shell_quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        // A quote becomes '\'' (close, escaped quote, reopen); e.g. it's gives 'it'\''s'.
        if (c == '\'')
            q.append("'\\''");
        else
            q.push_back(c);
    }
    return q.append("'");
}

std::string tool_command(const char* name, const std::vector<std::string>& args) {
    std::string line = shell_quoted(bin_dir() + "/" + name);
    for (const std::string& a : args) line.append(" ").append(shell_quoted(a));
    return line;
}

ToolRun run_shell(const std::string& line, const std::string& input) {
    ToolRun r;
    std::string full = line + " 2>&1";
    if (!input.empty()) full.append(" <").append(shell_quoted(input));
    FILE* p = ::popen(full.c_str(), "r");
    if (!p) return r;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) r.out.append(buffer, n);
    const int status = ::pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

}  // namespace fwtest
