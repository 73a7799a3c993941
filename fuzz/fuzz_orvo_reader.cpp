// Opens arbitrary bytes as an Orvo movie from a memory file (by descriptor, at
// an offset after a few junk bytes), steps through every frame twice, decodes
// and copies each picture.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kvt_reader.h"

namespace {

uint32_t u32_at(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

constexpr size_t kJunk = 3;  // the movie starts inside the memory file

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Pictures beyond a few megapixels only make the run slow; the size limit
    // of the reader itself is checked by the unit tests.
    if (size >= 28 && uint64_t{u32_at(data + 20)} * u32_at(data + 24) > (1u << 21)) return 0;
    const int fd = memfd_create("orvo", MFD_CLOEXEC);
    if (fd < 0) return 0;
    const uint8_t junk[kJunk] = {'x', 'y', 'z'};
    if (write(fd, junk, kJunk) != static_cast<ssize_t>(kJunk) ||
        (size && write(fd, data, size) != static_cast<ssize_t>(size)) ||
        lseek(fd, kJunk, SEEK_SET) != static_cast<off_t>(kJunk)) {
        close(fd);
        return 0;
    }
    OrvoReader* reader = OrvoReaderOpen(ORVO_FD_SOURCE(fd), 0x8B04000);
    if (reader) {
        std::vector<uint32_t> pixels(size_t{reader->width} * reader->height);
        const uint32_t frames = reader->frames < 200 ? reader->frames : 200;
        for (uint32_t pass = 0; pass < 2; ++pass) {
            for (uint32_t f = 0; f < frames; ++f) {
                OrvoReaderDecodeFrame(reader);
                OrvoReaderBlit(reader, pixels.data(), static_cast<int32_t>(reader->width * 4), reader->height,
                               0, 0, f & 1 ? 5 : 3);
                OrvoReaderStep(reader);
            }
            OrvoReaderSeek(reader, 1, 1);
        }
        OrvoReaderClose(reader);
    }
    close(fd);
    return 0;
}
