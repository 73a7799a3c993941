// Switch candidate scan; included by text_internal.h.
#pragma once

#include "kvtutil/util/byte_class.h"

namespace fw {

template <typename Visit>
size_t scan_switches(const char* line, size_t from, Visit&& visit) {
    bool quoted = false;
    bool after_closing_quote = false;
    for (size_t i = 0; line[i] != 0; ++i) {
        const char c = line[i];
        if (c == '"') {
            after_closing_quote = quoted;
            quoted = !quoted;
            continue;
        }
        const bool starts = c == '/' && !quoted &&
                            (i == 0 || is_blank(line[i - 1]) || after_closing_quote);
        after_closing_quote = false;
        if (starts && i >= from && visit(i)) return i;
    }
    return kNoSwitch;
}

}  // namespace fw
