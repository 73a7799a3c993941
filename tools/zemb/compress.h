// One run of the zemb program: a frame source in, a Zembra movie out.
#pragma once

#include <cstdint>

#include "options.h"

namespace fw::zemb {

// Runs the compression, reporting through the status services (opened and
// closed here). owner: the front end's window number (0: none). Returns an
// exit code of options.h.
int compress(const Options& options, intptr_t owner);

}  // namespace fw::zemb
