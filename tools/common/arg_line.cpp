// Argument line: joining program arguments into one switch line.
#include "arg_line.h"

#include "kvt_status.h"

namespace fw::tools {

namespace {

// Counts the double quotes in the argument and reports whether the count is even; an argument
// without quotes counts as paired.
bool quotes_pair(std::string_view arg) {
    size_t count = 0;
    for (const char c : arg) count += c == '"';
    return count % 2 == 0;
}

}  // namespace

// A switch starts with '/' and has no further '/' outside double quotes, so /o"/tmp/x" is a switch
// while /home/me/out.orv is a name. An empty argument is a name.
bool is_switch_argument(std::string_view arg) {
    if (arg.empty() || arg[0] != '/') return false;
    bool quoted = false;
    for (size_t i = 1; i < arg.size(); ++i) {
        // Each quote flips the quoted state, so a '/' between a pair of quotes is ignored.
        if (arg[i] == '"')
            quoted = !quoted;
        else if (arg[i] == '/' && !quoted)
            return false;
    }
    return true;
}

bool join_arguments(std::span<const char* const> args, std::string& line, std::string& error) {
    line.clear();
    for (const char* raw : args) {
        // A null argument is taken as empty and so becomes the quoted empty name "".
        const std::string_view arg = raw ? raw : "";
        // Blanks go between arguments only; the line never starts or ends with one.
        if (!line.empty()) line += ' ';
        if (is_switch_argument(arg)) {
            if (!quotes_pair(arg)) {
                error = "Unpaired double quote in switch: ";
                error += arg;
                return false;
            }
            line += arg;
            continue;
        }
        // A quote inside a name would end the surrounding quotes early, so such a name is refused.
        if (arg.find('"') != std::string_view::npos) {
            error = "File names can't contain a double quote: ";
            error += arg;
            return false;
        }
        line += '"';
        line += arg;
        line += '"';
    }
    return true;
}

// The trailing zero makes data() a C string for the in-place readers.
ArgLine::ArgLine(std::string_view text) : buffer_(text.begin(), text.end()) { buffer_.push_back(0); }

std::string ArgLine::text(char letter, const char* def, bool* found) {
    // Room for the whole line or the default, plus a terminator, so no value taken off the line
    // can overrun it.
    std::vector<char> value(buffer_.size() + (def ? std::char_traits<char>::length(def) : 0) + 1);
    const bool ok =
        GetSwitchStrN(data(), letter, value.data(), static_cast<uint32_t>(value.size()), def) != 0;
    if (found) *found = ok;
    return value.data();
}

std::string ArgLine::next_name() {
    // The line plus its terminator, so any item taken off the line fits.
    std::vector<char> item(buffer_.size());
    GetAndRemoveFirstQuoted(item.data(), data());
    return item.data();
}

bool read_arg_line(int argc, const char* const* argv, ArgLine& out, std::string& error) {
    std::string line;
    // Everything after the program name; with argc 0 or 1 the span is empty and starts at argv
    // itself.
    const auto count = argc > 1 ? static_cast<size_t>(argc - 1) : 0;
    if (!join_arguments(std::span<const char* const>(argv + (count ? 1 : 0), count), line, error))
        return false;
    out = ArgLine(line);
    // The owner is read before StatusInit so the status services know the front end from the
    // start.
    out.owner = out.number('#', 0);
    if (out.owner == 0 && out.flag('#')) out.owner = -1;  // a bare /# still means a front end
    StatusInit(nullptr, out.owner, 0);
    return true;
}

}  // namespace fw::tools
