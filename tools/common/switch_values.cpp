// Checked reading of switch values.
#include "switch_values.h"

#include <limits>
#include <numeric>

namespace fw::tools {

namespace {

// Space, every control character and, through the signed cast, every byte from 0x80 up count as
// blank.
bool is_blank(char c) { return static_cast<signed char>(c) <= 32; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Messages show switch letters in lower case: 'P' becomes 'p', and any other character is returned
// as it is.
char shown_letter(char letter) {
    return letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter | 0x20) : letter;
}

// Digits with an optional '.' and digits, as a fraction over a power of ten;
// consumes what it reads. Nothing when there is no digit or it does not fit.
std::optional<Fraction> decimal(std::string_view& text) {
    // The value and the denominator stay at or below 2^32 - 1, so the value times ten plus a digit
    // never leaves 64 bits, and parse_fraction can multiply two such parts.
    constexpr uint64_t kLimit = std::numeric_limits<uint32_t>::max();
    Fraction f;
    bool any = false;
    bool point = false;
    uint64_t value = 0;
    // Only the first '.' is taken; a second one stops the loop and stays in `text`, so "1.2.3" is
    // later refused by parse_fraction because text is left over.
    while (!text.empty() && (is_digit(text[0]) || (text[0] == '.' && !point))) {
        if (text[0] == '.') {
            point = true;
        } else {
            value = value * 10 + static_cast<uint64_t>(text[0] - '0');
            // Each digit after the point adds a factor of ten: "29.97" reads as 2997 over 100.
            if (point) f.den *= 10;
            if (value > kLimit || f.den > kLimit) return std::nullopt;
            any = true;
        }
        text.remove_prefix(1);
    }
    // "." alone, or text with no digit, gives nothing; "5." gives 5/1 and ".5" gives 5/10.
    if (!any) return std::nullopt;
    f.num = static_cast<int64_t>(value);
    return f;
}

// A further lookup of `letter`, first as a switch with a value and then as a bare flag; finding
// either sets the message and returns true.
bool repeated(ArgLine& line, char letter, std::string& error) {
    bool again = false;
    line.text(letter, "", &again);
    if (!again) again = line.flag(letter);
    if (again) error = std::string("Switch /") + shown_letter(letter) + " is given more than once.";
    return again;
}

}  // namespace

// No '+' sign and no blanks are accepted; "-" alone is empty after the sign and gives nothing, and
// "-0" gives 0.
std::optional<int64_t> parse_whole(std::string_view text) {
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) text.remove_prefix(1);
    if (text.empty() || text.size() > 18) {
        // More than 18 digits cannot be checked without overflow; no range
        // of ours comes near.
        return std::nullopt;
    }
    // With at most 18 digits, v stays below 10^18, so v * 10 + digit cannot overflow.
    int64_t v = 0;
    for (const char c : text) {
        if (!is_digit(c)) return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return negative ? -v : v;
}

// Examples: "25" gives 25/1; "2.50" gives 250/100, reduced to 5/2; "30000;1001" gives 30000 times
// 1 over 1 times 1001, which is 30000/1001, already reduced.
std::optional<Fraction> parse_fraction(std::string_view text) {
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) text.remove_prefix(1);
    std::optional<Fraction> first = decimal(text);
    if (!first) return std::nullopt;
    Fraction f = *first;
    if (!text.empty() && text[0] == ';') {
        text.remove_prefix(1);
        const std::optional<Fraction> second = decimal(text);
        // The divisor takes no sign of its own, so "1;-2" is refused because decimal finds no
        // digit; a zero divisor such as "5;0.0" is refused too.
        if (!second || second->num == 0) return std::nullopt;
        // (a / b) / (c / d) = (a d) / (b c); each factor fits 32 bits.
        f = Fraction{f.num * static_cast<int64_t>(second->den), f.den * static_cast<uint64_t>(second->num)};
    }
    if (!text.empty()) return std::nullopt;
    // The numerator is still non-negative here because the sign was taken off at the start.
    const uint64_t g = std::gcd(static_cast<uint64_t>(f.num), f.den);
    if (g > 1) {
        f.num /= static_cast<int64_t>(g);
        f.den /= g;
    }
    // The range is checked after reducing, so "60;2" passes as 30/1 even though its unreduced
    // parts were larger.
    if (f.num > std::numeric_limits<int32_t>::max() || f.den > std::numeric_limits<uint32_t>::max()) {
        return std::nullopt;
    }
    // The sign goes on last, so the result lies between -2147483647 and 2147483647 over the
    // denominator.
    if (negative) f.num = -f.num;
    return f;
}

// Letter 'P' with value "65" gives "/p65".
std::string switch_text(char letter, std::string_view value) {
    return std::string("/") + shown_letter(letter) + std::string(value);
}

// `value` is changed only when the text parses, lies in range and the switch is not repeated.
bool read_number(ArgLine& line, char letter, int64_t low, int64_t high, const char* what,
                 std::optional<int64_t>& value, std::string& error) {
    bool present = false;
    const std::string text = line.text(letter, "", &present);
    if (!present) return true;
    const std::optional<int64_t> v = parse_whole(text);
    // For "12a" the message says "not a whole number"; for "65" with range 2 to 64 it says "out of
    // range".
    if (!v || *v < low || *v > high) {
        error = "Switch " + switch_text(letter, text) + (v ? ": out of range" : ": not a whole number") +
                "; give " + std::to_string(low) + " to " + std::to_string(high) + " (" + what + ").";
        return false;
    }
    // A repeated switch is noticed only after the first copy's value is accepted, so a bad first
    // value is reported in preference to the repetition.
    if (repeated(line, letter, error)) return false;
    value = v;
    return true;
}

// `written` receives the text before it is parsed, so the caller has it even when the value is
// refused.
bool read_fraction(ArgLine& line, char letter, const char* what, std::optional<Fraction>& value,
                   std::string& error, std::string* written) {
    bool present = false;
    const std::string text = line.text(letter, "", &present);
    if (!present) return true;
    // Only set when the switch is present.
    if (written) *written = text;
    const std::optional<Fraction> f = parse_fraction(text);
    if (!f) {
        error = "Switch " + switch_text(letter, text) + ": not a usable number; give " + what +
                " (such as 25, 29.97 or 30000;1001; the number after ';' divides and can't be 0).";
        return false;
    }
    if (repeated(line, letter, error)) return false;
    value = f;
    return true;
}

// Two lookups: the first finding the flag makes it true, and a second finding it again is the
// repetition error.
bool read_flag(ArgLine& line, char letter, bool& value, std::string& error) {
    if (!line.flag(letter)) return true;
    if (line.flag(letter)) {
        error = std::string("Switch /") + shown_letter(letter) + " is given more than once.";
        return false;
    }
    value = true;
    return true;
}

// In `a "b/c" /x1 d`, the '/' inside quotes is passed over and "/x1" is returned, up to the next
// blank.
std::string leftover_switch(std::string_view line) {
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') {
            quoted = !quoted;
            continue;
        }
        if (quoted || line[i] != '/') continue;
        // A '/' inside a word, as in "a/b", does not start a switch.
        if (i != 0 && !is_blank(line[i - 1]) && line[i - 1] != '"') continue;
        size_t end = i + 1;
        while (end < line.size() && !is_blank(line[end])) ++end;
        return std::string(line.substr(i, end - i));
    }
    return {};
}

// The letter is upper-cased to match `known`: "/p" alone with 'P' known needs a value, "/pq" means
// that switch takes none, and "/", "/z" with 'Z' unknown, are unknown switches.
std::string leftover_message(const std::string& leftover, std::string_view known) {
    const char letter = leftover.size() > 1 ? leftover[1] : 0;
    const char upper = letter >= 'a' && letter <= 'z' ? static_cast<char>(letter & ~0x20) : letter;
    if (letter != 0 && known.find(upper) != std::string_view::npos) {
        if (leftover.size() == 2) return "Switch " + leftover + " needs a value right after the letter.";
        return "Switch " + leftover + ": /" + letter + " takes no value.";
    }
    return "Unknown switch: " + leftover;
}

}  // namespace fw::tools
