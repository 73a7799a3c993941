// zembmix's switches and names: read off the switch line and checked.
#pragma once

#include <string>

#include "arg_line.h"
#include "mix_switches.h"

namespace fw::zembmix {

extern const char kUsage[];

struct Options : tools::MixOptions {
    Options() { level = 0; }  // 0..99 delta coding, plus 100 the transform codec
};

// Reports a usage error with the usage; returns the exit status 2.
int usage_error(const std::string& text);

// Reads the switches off the line, then the three names. Returns 0 or the
// exit status of a usage error (reported with the usage).
int read_options(tools::ArgLine& line, Options& o);

}  // namespace fw::zembmix
