// What orvoconv's frame-source conversions share: opening the source with the
// line's switches, taking its frames through the picture filters, its
// messages, Ctrl-C and the front end's Cancel, and the closing summary.
#pragma once

#include <cstdint>
#include <string>

#include "kvt_input.h"
#include "movie_convert.h"

namespace fw::orvoconv {

// Without a terminal and a front end, Ctrl-C and SIGTERM stop the run at the
// next frame (the status services take them otherwise).
void install_signal_handlers(intptr_t owner);
// Whether the user asked to stop (a signal, the status services or a message).
bool conversion_cancelled();
// Whether the user asked to stop so far, without asking the status services again.
bool cancel_requested();

// Messages of the frame source and the writers, for the status services.
uint8_t on_source_message(const char* text, uint32_t kind);

// The frame source of o.input with the line's switches; null when it refused
// (it said why through on_source_message).
FrameSource* open_frame_source(const ConvertOptions& o);
// The next output frame, through the line's picture filters.
bool next_frame(FrameSource& fs, const SourceSwitches& s);

// "1,234,567".
std::string with_commas(uint64_t v);

}  // namespace fw::orvoconv
