// Number conversion and formatting: decimal text, durations, thousands
// separators and frame durations.
#include <cstdlib>
#include <cstring>

#include "kvt_strings.h"

namespace {

// Copies text with its terminator and returns the terminator's address, so the next append
// overwrites it and the buffer always stays a terminated string.
char* append(char* out, const char* text) {
    const size_t len = std::strlen(text);
    std::memcpy(out, text, len + 1);
    return out + len;
}

// Collects digits lowest first, then copies them out reversed. The do-while makes 0 come out as
// "0", and a uint32_t never needs more than 10 digits. Returns the terminator's address so calls
// can be chained.
char* append_number(char* out, uint32_t value) {
    char digits[12];
    size_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value);
    while (n) *out++ = digits[--n];
    *out = 0;
    return out;
}

}  // namespace

FW_API char* U32toa(char* buffer, uint32_t value) FW_NOEXCEPT {
    char* out = buffer;
    // The value is read as signed, so 4294967295 prints as "-1". Computing 0u - value turns
    // 0x80000000 into 2147483648 without signed overflow.
    if (static_cast<int32_t>(value) < 0) {
        *out++ = '-';
        value = 0u - value;
    }
    return append_number(out, value);
}

FW_API int32_t atoU32(const char* text) FW_NOEXCEPT { return text ? std::atoi(text) : 0; }

FW_API char* findchar(const char* text, int32_t byte) FW_NOEXCEPT {
    return text ? const_cast<char*>(std::strchr(text, static_cast<char>(byte))) : nullptr;
}

// Picks the largest unit with a nonzero count plus the next smaller unit, and drops the rest:
// 61500 gives "1 minute 1 second" and 3725000 gives "1 hour 2 minutes". The plural "s" is appended
// without moving out because nothing follows it.
FW_API char* GetElapsedTime(char* buffer, uint32_t ms) FW_NOEXCEPT {
    char* out = buffer;
    if (ms < 1000) {
        out = append_number(out, ms);
        out = append(out, " millisecond");
        if (ms != 1) append(out, "s");
    } else if (ms < 60000) {
        const uint32_t s = ms / 1000;
        out = append_number(out, s);
        out = append(out, " second");
        if (s != 1) append(out, "s");
    } else if (ms < 3600000) {
        const uint32_t m = ms / 60000, s = (ms % 60000) / 1000;
        out = append_number(out, m);
        out = append(out, " minute");
        out = append(out, m == 1 ? " " : "s ");
        out = append_number(out, s);
        out = append(out, " second");
        if (s != 1) append(out, "s");
    } else {
        const uint32_t h = ms / 3600000, m = (ms % 3600000) / 60000;
        out = append_number(out, h);
        out = append(out, " hour");
        out = append(out, h == 1 ? " " : "s ");
        out = append_number(out, m);
        out = append(out, " minute");
        if (m != 1) append(out, "s");
    }
    return buffer;
}

FW_API char* CommaNum(char* buffer, uint64_t value) FW_NOEXCEPT {
    uint32_t digits = 1;
    for (uint64_t v = value / 10; v; v /= 10) ++digits;
    // The length is the digit count plus one comma per full group after the first. For 1234567
    // there are 7 digits, so pos is 7 + 2 = 9, and the buffer is filled backwards as "1,234,567".
    size_t pos = digits + (digits - 1) / 3;
    buffer[pos] = 0;
    uint32_t in_group = 0;
    do {
        if (in_group == 3) {
            buffer[--pos] = ',';
            in_group = 0;
        }
        buffer[--pos] = static_cast<char>('0' + value % 10);
        value /= 10;
        ++in_group;
    } while (value);
    return buffer;
}

FW_API int32_t MakeFrameRate(int32_t value) FW_NOEXCEPT {
    int64_t result;
    if (value == 0) return 0;
    // Positive values divide 100000 (25 gives 4000). Values from -1500 to -1 are scaled by 100
    // (-40 gives 4000), and lower ones are only negated. Anything below 5 becomes 5, so 30000
    // gives 3 and then 5.
    if (value > 0) {
        result = 100000 / value;
    } else if (value >= -1500) {
        result = -100 * static_cast<int64_t>(value);
    } else {
        result = -static_cast<int64_t>(value);
        if (result > INT32_MAX) result = INT32_MAX;  // -INT32_MIN has no 32-bit form
    }
    if (result < 5) result = 5;
    return static_cast<int32_t>(result);
}
