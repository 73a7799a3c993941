// Turns a program's arguments into one switch line, the form every reader of
// switches in the suite works on.
//
// An argument that starts with '/' and has no further '/' outside double quotes
// is switch text and is copied as it is; every other argument is a name and is
// written in double quotes. So
//   orvo in.y4m /home/me/out.orv /d300000 /o"/tmp/x y.orv"
// becomes
//   "in.y4m" "/home/me/out.orv" /d300000 /o"/tmp/x y.orv"
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kvt_strings.h"

namespace fw::tools {

bool is_switch_argument(std::string_view arg);

// Joins the arguments with blanks. Fails, naming the argument in `error`, when a
// name holds a double quote (it could not be quoted) or the double quotes of a
// switch argument do not pair (its value would swallow the rest of the line).
bool join_arguments(std::span<const char* const> args, std::string& line, std::string& error);

// A switch line being read: the bytes are edited in place by the kvtutil
// readers, and the buffer is large enough for any item taken off it.
class ArgLine {
public:
    ArgLine() = default;
    explicit ArgLine(std::string_view text);

    char* data() { return buffer_.data(); }
    const char* c_str() const { return buffer_.data(); }
    std::string_view view() const { return buffer_.data(); }

    // Owner passed with /#N (0 when absent).
    KVTWindow owner = 0;

    // Readers over the line that own their result.
    bool flag(char letter) { return GetSwitch(data(), letter) != 0; }
    int32_t number(char letter, int32_t def) { return GetSwitchNum(data(), letter, def); }
    // The value of /L..., or def when the switch is missing; found tells which.
    std::string text(char letter, const char* def, bool* found = nullptr);
    // The next name (quoted or not); empty when none is left.
    std::string next_name();

private:
    std::vector<char> buffer_ = std::vector<char>(1, 0);
};

// Builds the line from argv[1..argc-1], takes the /#N switch off it into
// owner and initialises the status services with that owner, so that the
// program talks to the front end when one started it.
bool read_arg_line(int argc, const char* const* argv, ArgLine& out, std::string& error);

}  // namespace fw::tools
