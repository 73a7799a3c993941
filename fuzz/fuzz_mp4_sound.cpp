// libFuzzer entry for the QuickTime sound reader: the bytes become a movie
// file whose first sound track is opened, read from the start, and read again
// from the middle (a bounded amount each time).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kvt_quicktime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string name = "/tmp/fuzz_mp4_sound_" + std::to_string(::getpid()) + ".mov";
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    if (QTSFileReader* r = QTSFileOpen(name.c_str(), 1)) {
        std::vector<uint8_t> buffer(4096);
        for (int k = 0; k < 64; ++k)
            if (QTSFileGet(r, buffer.data(), 4096) > 4096) std::abort();
        const uint64_t rate = r->rate ? r->rate : 1;
        QTSFileGoto(r, static_cast<uint32_t>(r->bytes / 2 / rate * 1000 / (r->bits / 8 * r->channels)));
        for (int k = 0; k < 16; ++k)
            if (QTSFileGet(r, buffer.data(), 4096) > 4096) std::abort();
        QTSFileClose(r);
    }
    std::remove(name.c_str());
    return 0;
}
