// Escaping of front-end record fields and the answer words.
#include <cstdio>

#include "kvtutil/util/ui_channel.h"

namespace fw::ui {

// Each byte passes through unchanged except backslash, tab, newline and carriage return, which
// become two-byte escapes, and other bytes below 32 or equal to 127, which become \xHH in
// uppercase hex; for example, byte 27 becomes "\x1B". A field therefore never holds a raw tab or
// newline.
std::string escape_field(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (b < 32 || b == 127) {
                    char hex[5];
                    // Five bytes hold the backslash, the x, two hex digits and the terminator.
                    std::snprintf(hex, sizeof hex, "\\x%02X", b);
                    out += hex;
                } else {
                    out += c;
                }
        }
    }
    return out;
}

namespace {
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

std::string unescape_field(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash that ends the field has nothing to escape, so it is kept as it is.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char e = text[++i];
        switch (e) {
            case 't':
                out += '\t';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 'x':
                // The escape needs two hex digits of either case; otherwise the backslash is
                // dropped and the x is kept, so "\xZ1" gives "xZ1".
                if (i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 && hex_digit(text[i + 2]) >= 0) {
                    out += static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
                    i += 2;
                } else {
                    out += 'x';
                }
                break;
            // Any other escaped byte stands for itself, so a doubled backslash gives one
            // backslash.
            default:
                out += e;
                break;
        }
    }
    return out;
}

// Only an exact, case-sensitive match counts; for any other word this returns false and leaves
// reply as it was.
bool parse_answer_word(std::string_view word, Reply& reply) {
    if (word == "yes")
        reply = Reply::yes;
    else if (word == "no")
        reply = Reply::no;
    else if (word == "ok")
        reply = Reply::ok;
    else if (word == "cancel")
        reply = Reply::cancel;
    else
        return false;
    return true;
}

}  // namespace fw::ui
