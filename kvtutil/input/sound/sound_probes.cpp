// The sound kinds, in the order they are tried. A container's sound reader
// joins by adding its probe here; nothing else changes.
#include <unistd.h>

#include "kvtutil/input/probes.h"
#include "sound_reader.h"

namespace fw::sound {
namespace {

constexpr SoundProbe kProbes[] = {probe_wave,          probe_zembra_sound, probe_orvo_sound,
                                  probe_program_sound, probe_avi_sound,    probe_quicktime_sound};

}  // namespace

std::span<const SoundProbe> sound_probes() { return kProbes; }

// A movie appended to a program: a Zembra movie first, then an Orvo movie.
ProbeResult probe_program_sound(const SoundRequest& request, SoundProbeOutcome& out) {
    std::string program;
    uint64_t offset = 0, size = 0;
    const int fd = input::open_program_movie(request.name, program, offset, size);
    if (fd < 0) return ProbeResult::not_mine;
    const int second = ::dup(fd);
    const ProbeResult zembra = open_zembra_at(fd, request, out);
    if (zembra != ProbeResult::not_mine) {
        if (second >= 0) ::close(second);
        return zembra;
    }
    if (second < 0) return ProbeResult::not_mine;
    return open_orvo_at(second, offset, request, out);
}

}  // namespace fw::sound
