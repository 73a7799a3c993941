// Internal helpers of the text and switch functions.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fw {

void trim_right_if(char* s, bool (*blank)(char));
void trim_left_if(char* s, bool (*blank)(char));

// Calls `visit(pos)` for every '/' of the line that may start a switch: at the
// start of the line, after a blank or right after a closing double quote, and
// never inside a double-quoted span. Stops at the first visit that returns
// true and returns its position; otherwise returns npos.
constexpr size_t kNoSwitch = static_cast<size_t>(-1);
template <typename Visit>
size_t scan_switches(const char* line, size_t from, Visit&& visit);

// End (exclusive) of the value of the switch whose letter is at `letter_pos`:
// a quoted value through its closing quote, otherwise up to the next blank or
// '/'.
size_t switch_value_end(const char* line, size_t letter_pos);

// Reads a decimal fraction at `text` (digits, optional '.' and digits) into
// value/denominator, reduced; returns the bytes consumed.
size_t read_decimal_fraction(const char* text, uint32_t& value, uint32_t& denominator);

}  // namespace fw

#include "kvtutil/util/switch_scan.inl"
