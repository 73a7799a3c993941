// Option-string reading and writing helpers.
#include "kvtvideo/core/options/player_switch_line.h"

#include <algorithm>
#include <cstring>

#include "kvt_strings.h"

namespace kvt::options {

bool SwitchLine::flag(char letter) { return GetSwitch(line_.data(), letter) != 0; }

int SwitchLine::number(char letter, int fallback) { return GetSwitchNum(line_.data(), letter, fallback); }

std::string SwitchLine::text(char letter, const std::string& fallback, bool* found) {
    // The reader needs room for the whole line or the fallback, whichever is longer.
    std::vector<char> value(std::max(line_.size(), fallback.size() + 1) + 1, '\0');
    const bool got = GetSwitchStr(line_.data(), letter, value.data(), fallback.c_str()) != 0;
    if (found) *found = got;
    return std::string(value.data());
}

void put_text(std::string& out, char letter, const std::string& text) {
    // A double quote can't be carried inside a switch; a text with blanks is
    // quoted so that it reads back whole.
    std::string value;
    for (const char c : text)
        if (c != '"') value += c;
    if (value.empty()) return;
    out += " /";
    out += letter;
    if (value.find_first_of(" \t") == std::string::npos)
        out += value;
    else
        out += '"' + value + '"';
}

void put_number(std::string& out, char letter, int value) {
    if (value != 0) put_text(out, letter, std::to_string(value));
}

void put_flag(std::string& out, char letter, bool on) {
    if (!on) return;
    out += " /";
    out += letter;
}

}  // namespace kvt::options
