// Summary and statistics texts.
#include "report.h"

#include <cstdio>

namespace fw::orvoplay {

namespace {
// Formats `v` with `digits` decimals through printf's precision argument; for example,
// fixed(23.976, 2) gives "23.98".
std::string fixed(double v, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", digits, v);
    return text;
}
double millis(int64_t micros) { return static_cast<double>(micros) / 1000.0; }
}  // namespace

// The achieved rate is frames shown over wall seconds: 240 frames in a wall of 10,000,000 µs gives
// "24.00". A zero wall gives 0 instead of dividing. A zero rate_num prints "as fast as possible";
// otherwise num/den is printed, so 24000/1001 gives "23.98".
std::string summary_line(const std::string& name, const PlayStats& s, uint32_t rate_num, uint32_t rate_den) {
    const double seconds = static_cast<double>(s.wall) / 1e6;
    const double achieved = seconds > 0 ? static_cast<double>(s.shown) / seconds : 0.0;
    const std::string pace =
        rate_num ? fixed(static_cast<double>(rate_num) / rate_den, 2) : std::string("as fast as possible");
    return name + ": " + std::to_string(s.shown) + " frames shown, " + std::to_string(s.skipped) +
           " skipped; " + fixed(achieved, 2) + " frames per second (pace: " + pace + ") in " +
           fixed(seconds, 2) + " s";
}

std::string statistics_line(const std::string& name, const PlayStats& s, const MovieInfo& info,
                            int64_t cpu_micros) {
    // This is processor time as a percentage of wall time, and 0 when no wall time passed.
    const double share =
        s.wall > 0 ? 100.0 * static_cast<double>(cpu_micros) / static_cast<double>(s.wall) : 0.0;
    // Starved sample frames are turned into milliseconds at the sound's rate: 4410 frames at 44100
    // Hz give "100.0". A movie without sound (rate 0) reports 0.
    const double gap = info.sound.rate ? 1000.0 * static_cast<double>(s.starved) / info.sound.rate : 0.0;
    return name + ": " + std::to_string(info.width) + "x" + std::to_string(info.height) + " " + info.kind +
           (info.sound.rate ? ", sound " + std::to_string(info.sound.rate) + " Hz"
                            : std::string(", no sound")) +
           "; pictures left out " + std::to_string(s.left_out) + "; sound gaps " + fixed(gap, 1) +
           " ms; latest frame " + fixed(millis(s.worst_late), 1) + " ms; drift at the end " +
           fixed(millis(s.end_drift), 1) + " ms; processor " +
           fixed(static_cast<double>(cpu_micros) / 1e6, 2) + " s (" + fixed(share, 1) + "% of one core)";
}

}  // namespace fw::orvoplay
