// The texts of the summary (/s) and the runtime statistics (/q).
#pragma once

#include <cstdint>
#include <string>

#include "movie.h"
#include "playback.h"

namespace fw::orvoplay {

// "name: 240 frames shown, 0 skipped; 24.00 frames per second (movie: 24.00) in 10.00 s"
std::string summary_line(const std::string& name, const PlayStats& s, uint32_t rate_num, uint32_t rate_den);

// Runtime statistics: pictures left out, sound gaps, lateness, drift at the
// end, processor time.
std::string statistics_line(const std::string& name, const PlayStats& s, const MovieInfo& info,
                            int64_t cpu_micros);

}  // namespace fw::orvoplay
