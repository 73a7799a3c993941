// Trimming and quote removal on caller strings.
#include <cstring>

#include "kvt_strings.h"
#include "kvtutil/util/byte_class.h"
#include "kvtutil/util/text_internal.h"

namespace fw {

// Moves the terminator back over trailing bytes for which blank holds, so an all-blank string
// becomes empty.
void trim_right_if(char* s, bool (*blank)(char)) {
    size_t len = std::strlen(s);
    while (len > 0 && blank(s[len - 1])) --len;
    s[len] = 0;
}

void trim_left_if(char* s, bool (*blank)(char)) {
    size_t skip = 0;
    while (blank(s[skip])) ++skip;
    // The ranges overlap, so the rest is shifted to the front with memmove, terminator included.
    if (skip) std::memmove(s, s + skip, std::strlen(s + skip) + 1);
}

}  // namespace fw

FW_API void TrimL(char* s) FW_NOEXCEPT {
    if (s) fw::trim_left_if(s, fw::is_blank);
}

FW_API void Trim(char* s) FW_NOEXCEPT {
    if (!s) return;
    fw::trim_right_if(s, fw::is_blank);
    fw::trim_left_if(s, fw::is_blank);
}

FW_API void TrimAscii(char* s) FW_NOEXCEPT { Trim(s); }

// Removes one pair of quotes, and only when the trimmed text both starts and ends with one: '  "a
// b" ' becomes "a b", while a lone '"' is left.
FW_API void RemoveQuotes(char* s) FW_NOEXCEPT {
    if (!s) return;
    Trim(s);
    const size_t len = std::strlen(s);
    if (len >= 2 && s[0] == '"' && s[len - 1] == '"') {
        s[len - 1] = 0;
        // Moves len-1 bytes, ending with the zero just written, so the string stays terminated.
        std::memmove(s, s + 1, len - 1);
    }
}
