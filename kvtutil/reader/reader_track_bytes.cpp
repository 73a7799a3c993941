// How many bytes of the file each sound track takes: the sum of the track's
// chunks (length field included) over every frame packet. Only the chunks'
// length fields are read, with positioned reads that leave the reader's own
// read-ahead alone.
#include <unistd.h>

#include "kvtutil/reader/reader_record.h"

namespace fw {
namespace {

uint32_t get_u32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The 32-bit word at file offset `at`; false when it cannot be read.
bool read_word(const OrvoReaderRecord& r, uint64_t at, uint32_t& word) {
    uint8_t bytes[4];
    if (r.preload) {
        const uint64_t first = r.index[0] & ~1u;
        if (at < first || at - first > r.preload_size || r.preload_size - (at - first) < 4) return false;
        word = get_u32(r.preload + (at - first));
        return true;
    }
    const ssize_t got = pread(r.io.fd, bytes, 4, static_cast<off_t>(r.io.base + at));
    if (got != 4) return false;
    word = get_u32(bytes);
    return true;
}

}  // namespace
}  // namespace fw

using namespace fw;

FW_API uint64_t OrvoReaderTrackBytes(const OrvoReader* reader, uint32_t index) FW_NOEXCEPT {
    if (!reader || index >= record_of(reader)->track_count) return 0;
    const OrvoReaderRecord& r = *record_of(reader);
    uint64_t total = 0;
    for (uint32_t k = 0; k < r.pub.frames; ++k) {
        const uint64_t start = r.index[k] & ~1u, end = r.index[k + 1] & ~1u;
        uint64_t pos = start;
        for (uint32_t t = 0; t <= index; ++t) {
            uint32_t length = 0;
            // A chunk that does not fit its packet ends the walk through it.
            if (end - pos < 4 || !read_word(r, pos, length) || length > end - pos - 4) break;
            if (t == index) total += 4 + uint64_t{length};
            pos += 4 + uint64_t{length};
        }
    }
    return total;
}
