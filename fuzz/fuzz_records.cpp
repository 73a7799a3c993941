// Front-end record fields: any bytes survive escaping, and unescaping any text
// stays in bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kvtutil/util/ui_channel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string escaped = fw::ui::escape_field(text);
    for (const char c : escaped)
        if (c == '\n' || c == '\t' || c == '\r' || c == 0) std::abort();  // one field, one line
    if (fw::ui::unescape_field(escaped) != text) std::abort();
    const std::string loose = fw::ui::unescape_field(text);
    if (loose.size() > text.size()) std::abort();
    fw::ui::Reply reply;
    fw::ui::parse_answer_word(text, reply);
    return 0;
}
