// List lines and numbered sequences as a stream of entries.
#pragma once

#include "source_state.h"

namespace fw::input {

// Opens the record's file name as a list file; false when it can't be opened.
bool open_list_file(FrameSource& fs);
// Reads the record's own name as the only line; true when it is a numbered
// sequence, with its first entry in `entry`.
bool first_entry_is_sequence(FrameSource& fs, ListEntry& entry);
// The next entry. Returns true when it came from a numbered sequence or a
// repeated line, false for a plain line; an empty name then means the list is
// exhausted (and the next call starts it again).
bool next_list_entry(FrameSource& fs, ListEntry& entry);
// Back to the first line, no sequence running.
void rewind_list(FrameSource& fs);

// The name of sequence number n: each '?' of the pattern, from the last, takes
// the next decimal digit of n, least significant first ('0' once n runs out).
std::string sequence_name(const std::string& pattern, uint32_t n);

}  // namespace fw::input
