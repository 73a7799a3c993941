// libFuzzer entry for the AVI sound reader: the bytes become an AVI file whose
// first sound stream is opened, read from the start and again from the
// middle (a bounded amount each time).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kvtutil/input/avi/avi_sound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string name = "/tmp/fuzz_avi_sound_" + std::to_string(::getpid()) + ".avi";
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    if (auto s = fw::avi::AviSound::open(name, 0)) {
        std::vector<uint8_t> buffer(4096);
        for (int k = 0; k < 64; ++k)
            if (s->read(buffer) > buffer.size()) std::abort();
        s->seek(s->sample_frames() / 2);
        for (int k = 0; k < 16; ++k)
            if (s->read(buffer) > buffer.size()) std::abort();
    }
    std::remove(name.c_str());
    return 0;
}
