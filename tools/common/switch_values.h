// Checked reading of switch values for the programs: whole numbers as 64-bit
// values refused outside their documented range (the range is in the message),
// fractions such as 29.97 or 30000;1001 without wrapping or a zero divisor, and
// the messages for what is left on a line once every known switch is taken.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "arg_line.h"

namespace fw::tools {

// A whole decimal number with an optional minus sign, the whole text; nothing
// when it is not one or does not fit 64 bits.
std::optional<int64_t> parse_whole(std::string_view text);

struct Fraction {
    int64_t num = 0;
    uint64_t den = 1;  // never 0; reduced with num
};
// A fraction: an optional minus, digits with an optional '.' and digits, then
// optionally ';' and a second such (unsigned, non-zero) number to divide by.
// Nothing when the text is not one, divides by zero, or the reduced result
// does not fit a signed 32-bit numerator and an unsigned 32-bit denominator.
std::optional<Fraction> parse_fraction(std::string_view text);

// The value of the switch `letter`, checked against [low, high]. Absent: true
// with `value` unchanged. Present and fine: true with `value` set. Otherwise
// false and `error` says what the switch takes, e.g.
//   Switch /p65: out of range; give 2 to 64 (frames looked ahead).
// A second copy of the switch is an error too.
bool read_number(ArgLine& line, char letter, int64_t low, int64_t high, const char* what,
                 std::optional<int64_t>& value, std::string& error);

// The same for a fraction (no range: the caller checks the result); `text`,
// when given, receives the value as written.
bool read_fraction(ArgLine& line, char letter, const char* what, std::optional<Fraction>& value,
                   std::string& error, std::string* text = nullptr);

// A flag switch; given twice is an error.
bool read_flag(ArgLine& line, char letter, bool& value, std::string& error);

// The first switch still on the line (a '/' at the start, after a blank or after
// a closing quote, outside quotes), or empty.
std::string leftover_switch(std::string_view line);

// What to say about a leftover switch: a letter in `known` (upper case) was
// given without the value it needs (or a flag with one), anything else is
// unknown.
std::string leftover_message(const std::string& leftover, std::string_view known);

// The switch as the user wrote it, for messages: /x followed by its value.
std::string switch_text(char letter, std::string_view value);

}  // namespace fw::tools
