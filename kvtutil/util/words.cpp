// Taking the first word or quoted name off a line.
#include <cstring>

#include "kvt_strings.h"
#include "kvtutil/util/byte_class.h"
#include "kvtutil/util/text_internal.h"

namespace {

// Where the first item of a (left-trimmed) line lies and where the rest starts.
struct FirstItem {
    // This is the offset of the item's first byte: 1 past an opening quote, otherwise 0.
    size_t begin = 0;
    size_t len = 0;
    // This is how many bytes to erase from the line to drop the item and its separator.
    size_t rest = 0;
    bool quoted = false;
};

// A closed quote gives the text between the quotes, and rest covers both quotes: `"ab" x` gives
// begin 1, len 2, rest 4. An unclosed quote takes the whole line, quote included. Otherwise the
// item is the run of word bytes, and rest also skips blanks and one comma: "ab , c" gives len 2,
// rest 4.
FirstItem locate_first(const char* line, bool quotes) {
    FirstItem item;
    if (quotes && line[0] == '"') {
        const char* close = std::strchr(line + 1, '"');
        if (close) {
            item.begin = 1;
            item.len = static_cast<size_t>(close - line) - 1;
            item.rest = item.len + 2;
            item.quoted = true;
        } else {
            item.len = std::strlen(line);
            item.rest = item.len;
        }
        return item;
    }
    while (fw::is_word_byte(line[item.len])) ++item.len;
    size_t p = item.len;
    while (fw::is_blank(line[p])) ++p;
    if (line[p] == ',') ++p;
    item.rest = p;
    return item;
}

bool take_first(char* item, size_t capacity, char* line, bool quotes) {
    TrimL(line);
    const FirstItem found = locate_first(line, quotes);
    const char* begin = line + found.begin;
    size_t len = found.len;
    if (found.quoted) {
        // Inside quotes only ASCII blanks are trimmed: bytes from 128 up are
        // part of a UTF-8 name there.
        while (len > 0 && fw::is_ascii_space(*begin)) {
            ++begin;
            --len;
        }
        while (len > 0 && fw::is_ascii_space(begin[len - 1])) --len;
    }
    // When the item does not fit, the line stays unchanged and the item is made empty if it has
    // room for the terminator.
    if (len >= capacity) {
        if (capacity > 0) item[0] = 0;
        return false;
    }
    std::memmove(item, begin, len);
    item[len] = 0;
    fw::erase_bytes(line, 0, found.rest);
    // In quoted mode the remaining line is also trimmed at its end.
    if (quotes) {
        Trim(line);
    } else {
        TrimL(line);
    }
    return true;
}

}  // namespace

FW_API void GetAndRemoveFirst(char* item, char* line) FW_NOEXCEPT {
    if (!item || !line) return;
    // The largest size_t as capacity turns off the length check, so item must be able to hold the
    // whole item.
    take_first(item, static_cast<size_t>(-1), line, false);
}

FW_API void GetAndRemoveFirstQuoted(char* item, char* line) FW_NOEXCEPT {
    if (!item || !line) return;
    take_first(item, static_cast<size_t>(-1), line, true);
}

// This returns 1 when an item was taken. It returns 0 on null pointers, a zero size, or an item of
// item_size bytes or more.
FW_API int32_t GetAndRemoveFirstQuotedN(char* item, uint32_t item_size, char* line) FW_NOEXCEPT {
    if (!item || !line || item_size == 0) return 0;
    return take_first(item, item_size, line, true) ? 1 : 0;
}
