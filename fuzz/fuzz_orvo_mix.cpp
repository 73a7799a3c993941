// Fuzzes the track mixer's reading of its input: arbitrary bytes are mixed as
// an Orvo movie (from a memory file, named through /proc) with one track
// removed, one replaced and one added; the output goes to a memory file too.
// The frame rate is forced so that the sound to code stays small.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "orvomake.h"

namespace {

uint32_t u32_at(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

uint32_t ramp(OrvoMixProgress*, void*, void* buffer, uint32_t bytes) {
    auto* s = static_cast<int16_t*>(buffer);
    for (uint32_t i = 0; i < bytes / 2; ++i) s[i] = static_cast<int16_t>(i * 97);
    return bytes;
}

int32_t quiet(int32_t, OrvoMixProgress*, const char*) { return 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Many frames only make the run slow; frame counts are checked by the
    // unit tests.
    if (size >= 12 && u32_at(data + 8) > 2000) return 0;
    const int in = memfd_create("mix-in", MFD_CLOEXEC);
    if (in < 0) return 0;
    if (size && write(in, data, size) != static_cast<ssize_t>(size)) {
        close(in);
        return 0;
    }
    const std::string input = "/proc/self/fd/" + std::to_string(in);
    char dir[] = "/dev/shm/fw_fuzz_mix_XXXXXX";
    if (!mkdtemp(dir)) {
        close(in);
        return 0;
    }
    const std::string output = std::string(dir) + "/out.orv";
    OrvoMixTrack tracks[3] = {{1, 8000, 16, 1, 4, nullptr, nullptr},
                              {2, 8000, 16, 2, 104, nullptr, ramp},
                              {3, 11025, 8, 1, 50, nullptr, ramp}};
    OrvoMix(input.c_str(), output.c_str(), 0, 25, 1, -40, 3, tracks, quiet);
    unlink(output.c_str());
    unlink((output + ".tmp").c_str());
    rmdir(dir);
    close(in);
    return 0;
}
