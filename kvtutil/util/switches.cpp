// Switch readers: each takes the first fitting switch off the line, from the left.
#include <cstring>

#include "kvt_strings.h"
#include "kvtutil/util/byte_class.h"
#include "kvtutil/util/text_internal.h"

namespace fw {

// Example: in '/o"a b" x' with the letter at 1, the end is just past the closing quote, and an
// unclosed quote runs to the end of the line. In "/wide/x" the value stops at the second '/'.
size_t switch_value_end(const char* line, size_t letter_pos) {
    size_t end = letter_pos + 1;
    if (line[end] == '"') {
        const char* close = std::strchr(line + end + 1, '"');
        return close ? static_cast<size_t>(close - line) + 1 : std::strlen(line);
    }
    while (line[end] != 0 && !is_blank(line[end]) && line[end] != '/') ++end;
    return end;
}

namespace {

// The line's letter goes through upper_ascii before the compare with the caller's letter. A slash
// at the end of the line never matches.
bool letter_at(const char* line, size_t slash, int32_t letter) {
    const char c = line[slash + 1];
    return c != 0 && static_cast<unsigned char>(upper_ascii(c)) ==
                         static_cast<unsigned char>(static_cast<char>(letter));
}

// A number starts with a digit, or with a '-' directly followed by a digit, so "-x" is not a
// number.
bool number_starts(const char* p) { return is_digit(p[0]) || (p[0] == '-' && is_digit(p[1])); }

// Result of looking for a text switch.
struct TextSwitch {
    // kNoSwitch means that no switch was found.
    size_t slash = kNoSwitch;
    size_t value_begin = 0;
    size_t value_len = 0;
    size_t end = 0;  // end of what the switch occupies in the line
};

// A text switch is the letter followed directly by its value, quoted or not; the quotes are not
// part of the value. A value of capacity bytes or more leaves no room for the terminating zero, so
// that switch is passed over and the scan goes on to the next one with the letter.
TextSwitch find_text_switch(const char* line, int32_t letter, size_t capacity) {
    TextSwitch found;
    found.slash = scan_switches(line, 0, [&](size_t i) {
        if (!letter_at(line, i, letter) || !is_word_byte(line[i + 2])) return false;
        size_t begin = i + 2, len = 0, end = 0;
        if (line[begin] == '"') {
            ++begin;
            const char* close = std::strchr(line + begin, '"');
            len = close ? static_cast<size_t>(close - (line + begin)) : std::strlen(line + begin);
            // When there is a closing quote, the switch takes it too.
            end = begin + len + (close ? 1 : 0);
        } else {
            while (line[begin + len] != 0 && !is_blank(line[begin + len]) && line[begin + len] != '/') ++len;
            end = begin + len;
        }
        if (len >= capacity) return false;
        found.value_begin = begin;
        found.value_len = len;
        found.end = end;
        return true;
    });
    return found;
}

// On a match, returns 1 and removes the whole switch, value and quotes, from the line. Otherwise
// returns 0 and stores the default, or an empty string when the default does not fit, and the line
// stays as it was.
int32_t get_switch_str(char* line, int32_t letter, char* value, size_t capacity, const char* def) {
    const TextSwitch sw = find_text_switch(line, letter, capacity);
    if (sw.slash == kNoSwitch) {
        if (value && capacity > 0) {
            const char* text = def ? def : "";
            const size_t len = std::strlen(text);
            if (len < capacity) {
                std::memcpy(value, text, len + 1);
            } else {
                value[0] = 0;
            }
        }
        return 0;
    }
    std::memcpy(value, line + sw.value_begin, sw.value_len);
    value[sw.value_len] = 0;
    erase_bytes(line, sw.slash, sw.end - sw.slash);
    return 1;
}

}  // namespace
}  // namespace fw

// Matches a letter followed by the end of the line or by a byte whose signed char value is at most
// 47. That takes in blank, '"', '-', '/' and bytes from 0x80 up, but not digits or letters, so
// "/AB" and "/A5" do not match. The two bytes '/' and letter are removed.
FW_API int32_t GetSwitch(char* line, int32_t letter) FW_NOEXCEPT {
    if (!line) return 0;
    const size_t at = fw::scan_switches(line, 0, [&](size_t i) {
        if (!fw::letter_at(line, i, letter)) return false;
        const char next = line[i + 2];
        return next == 0 || static_cast<signed char>(next) <= 47;
    });
    if (at == fw::kNoSwitch) return 0;
    fw::erase_bytes(line, at, 2);
    return 1;
}

// Example: "/N-12 x" gives -12 and leaves " x". Returns def when no switch of the letter is
// followed by a number; a "/N" without a number stays in the line.
FW_API int32_t GetSwitchNum(char* line, int32_t letter, int32_t def) FW_NOEXCEPT {
    if (!line) return def;
    const size_t at = fw::scan_switches(
        line, 0, [&](size_t i) { return fw::letter_at(line, i, letter) && fw::number_starts(line + i + 2); });
    if (at == fw::kNoSwitch) return def;
    size_t p = at + 2;
    const bool negative = line[p] == '-';
    if (negative) ++p;
    uint32_t value = 0;  // wraps like the 32-bit reading it stands for
    while (fw::is_digit(line[p])) value = value * 10u + static_cast<uint32_t>(line[p++] - '0');
    fw::erase_bytes(line, at, p - at);
    return static_cast<int32_t>(negative ? 0u - value : value);
}

FW_API int32_t GetSwitchStr(char* line, int32_t letter, char* value, const char* def) FW_NOEXCEPT {
    if (!line || !value) return 0;
    // A size of -1 lets a value of any length through, so the caller's buffer must hold the value
    // and its zero.
    return fw::get_switch_str(line, letter, value, static_cast<size_t>(-1), def);
}

// value_size counts the terminating zero, so at most value_size - 1 bytes of value are stored.
FW_API int32_t GetSwitchStrN(char* line, int32_t letter, char* value, uint32_t value_size,
                             const char* def) FW_NOEXCEPT {
    if (!line || !value || value_size == 0) return 0;
    return fw::get_switch_str(line, letter, value, value_size, def);
}

FW_API void GetSwitchFractional(char* line, int32_t letter, int32_t* numerator, uint32_t* denominator,
                                int32_t def_numerator, uint32_t def_denominator) FW_NOEXCEPT {
    int32_t num = def_numerator;
    uint32_t den = def_denominator;
    if (line) {
        const size_t at = fw::scan_switches(line, 0, [&](size_t i) {
            return fw::letter_at(line, i, letter) && fw::number_starts(line + i + 2);
        });
        if (at != fw::kNoSwitch) {
            // atofr returns the end of what it read; everything from the slash up to there is
            // removed.
            const char* end = atofr(line + at + 2, &num, &den);
            fw::erase_bytes(line, at, static_cast<size_t>(end - line) - at);
        }
    }
    // Either output may be null. The defaults are stored when the line is null or has no such
    // switch.
    if (numerator) *numerator = num;
    if (denominator) *denominator = den;
}

// "/-X" cancels the switches with letter X to its left. They are removed along with the "/-X"
// itself, and scanning resumes at that spot, so a later "/X" is kept.
FW_API void RemoveMinusSwitches(char* line) FW_NOEXCEPT {
    if (!line) return;
    size_t resume = 0;
    for (;;) {
        const size_t cancel = fw::scan_switches(line, resume, [&](size_t i) { return line[i + 1] == '-'; });
        if (cancel == fw::kNoSwitch) return;
        const char letter = fw::upper_ascii(line[cancel + 2]);
        if (letter == 0) {  // a bare "/-" at the end cuts the line there
            line[cancel] = 0;
            return;
        }
        // Remove the earlier switches with that letter, rightmost first so that
        // the positions found stay valid.
        size_t earlier[64];
        size_t removed = 0;
        for (;;) {
            size_t count = 0;
            fw::scan_switches(line, 0, [&](size_t i) {
                // Switches from the cancel onward end the scan; the cancel's position is shifted
                // left by what has already been removed.
                if (i >= cancel - removed) return true;
                // At most 64 are taken per pass; the outer loop runs again until none remain
                // before the cancel.
                if (fw::upper_ascii(line[i + 1]) == letter && count < 64) earlier[count++] = i;
                return false;
            });
            if (count == 0) break;
            for (size_t k = count; k-- > 0;) {
                const size_t limit = cancel - removed;
                size_t end = fw::switch_value_end(line, earlier[k] + 1);
                // A value never reaches into the "/-X" itself.
                if (end > limit) end = limit;
                fw::erase_bytes(line, earlier[k], end - earlier[k]);
                removed += end - earlier[k];
            }
        }
        const size_t at = cancel - removed;
        // Example: "/a /b /-a" first loses "/a", giving " /b /-a", then the three bytes "/-a",
        // leaving " /b ".
        fw::erase_bytes(line, at, 3);
        resume = at;
    }
}
