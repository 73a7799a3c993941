// Byte classes shared by the text and switch helpers. Bytes compare as signed
// 8-bit values: 1..32 and 128..255 are blanks, 33..127 are word bytes.
#pragma once

#include <cstddef>
#include <cstring>

namespace fw {

inline bool is_blank(char c) { return c != 0 && static_cast<signed char>(c) <= 32; }
inline bool is_word_byte(char c) { return static_cast<signed char>(c) > 32; }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_space(char c) { return c >= 1 && c <= 32; }
inline char upper_ascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Removes `count` bytes at `at` from the NUL-terminated text.
inline void erase_bytes(char* text, size_t at, size_t count) {
    const size_t len = std::strlen(text + at);
    if (count > len) count = len;
    std::memmove(text + at, text + at + count, len - count + 1);
}

}  // namespace fw
