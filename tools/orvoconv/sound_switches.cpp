// The converter's sound switches.
#include "sound_switches.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <optional>

#include "switch_values.h"

namespace fw::orvoconv {

// Each switch is range-checked by read_number; the first failure stops reading, with error set by
// it.
bool read_sound_switches(tools::ArgLine& line, SoundSwitches& s, std::string& error) {
    constexpr int64_t kInt32Max = 2147483647;
    std::optional<int64_t> rate, bits, channels, start, end, skip, raw_rate, layout;
    if (!tools::read_number(line, 'R', 1, 1000000, "the output sample rate in Hz", rate, error) ||
        !tools::read_number(line, 'B', 8, 16, "bits per sample: 8 or 16", bits, error) ||
        !tools::read_number(line, 'C', 1, 2, "1 or 2 channels", channels, error) ||
        !tools::read_number(line, 'J', 0, kInt32Max, "the sound's start in milliseconds", start, error) ||
        !tools::read_number(line, 'K', 0, kInt32Max, "the sound's end in milliseconds; 0: to the end", end,
                            error) ||
        !tools::read_number(line, 'M', 0, kInt32Max, "bytes to skip into headerless sound", skip, error) ||
        !tools::read_number(line, 'G', 1, 1000000, "the rate of headerless sound in Hz", raw_rate, error) ||
        !tools::read_number(line, 'L', 1, 4, "the headerless layout 1 to 4", layout, error)) {
        return false;
    }
    // /b12 passes the 8 to 16 range but is refused here.
    if (bits && *bits != 8 && *bits != 16) {
        error = "Switch /b" + std::to_string(*bits) + ": out of range; give 8 or 16 (bits per sample).";
        return false;
    }
    // /g or /m without /l is refused, since they describe headerless sound.
    if ((raw_rate || skip) && !layout) {
        error = "Switches /g and /m describe headerless sound: give its layout with /l1 to /l4 too.";
        return false;
    }
    s.rate = rate ? static_cast<uint32_t>(*rate) : 0;
    s.bits = bits ? static_cast<uint32_t>(*bits) : 0;
    s.channels = channels ? static_cast<uint32_t>(*channels) : 0;
    s.start_ms = start ? static_cast<int32_t>(*start) : 0;
    s.start_given = start.has_value();
    s.end_ms = end ? static_cast<int32_t>(*end) : 0;
    // Layout l: bit 0 stereo, bit 1 16-bit, so l - 1 gives both.
    s.raw_format =
        layout ? static_cast<uint32_t>(*layout - 1) + static_cast<uint32_t>(raw_rate.value_or(11025)) * 8 : 0;
    s.skip = skip ? static_cast<uint64_t>(*skip) : 0;
    s.any = rate || bits || channels || start || end || skip || raw_rate || layout;
    return true;
}

// Reads the first 8 bytes; a file that cannot be opened or is shorter falls through to the last
// rule.
uint32_t sound_track_index(const std::string& input, uint32_t number, bool given) {
    char head[8] = {};
    const int fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    const bool read = fd >= 0 && ::read(fd, head, 8) == 8;
    if (fd >= 0) ::close(fd);
    // Zembra tracks keep their numbers 1..7 (0: the first with sound).
    if (read && std::memcmp(head, "ZMB", 3) == 0) return given ? number : 0;
    // A QuickTime or MP4 reader counts its sound tracks from 1 (0 is also the first).
    static constexpr const char* kMovieBoxes[] = {"ftyp", "moov", "mdat", "free", "wide", "skip"};
    for (const char* box : kMovieBoxes)
        if (read && std::memcmp(head + 4, box, 4) == 0) return given ? number : 0;
    // Other inputs count from 0: /n2 gives 1, and the default 1 gives 0.
    return number >= 1 ? number - 1 : 0;
}

}  // namespace fw::orvoconv
