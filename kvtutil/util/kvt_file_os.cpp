// System calls behind KVTFile: positioned reads and writes with explicit
// offsets, so the record's own `base` is the only file position there is.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "kvtutil/util/kvt_file_record.h"

namespace fw::kvtfile {

namespace {

// One call moves at most this much; larger transfers loop.
constexpr uint32_t kMaxChunk = 1u << 30;

}  // namespace

uint32_t os_read_at(int fd, void* dst, uint32_t n, uint64_t offset) {
    auto* out = static_cast<uint8_t*>(dst);
    uint32_t done = 0;
    while (done < n) {
        const uint64_t at = offset + done;
        if (at > kMaxOffset) break;
        const uint32_t want = n - done < kMaxChunk ? n - done : kMaxChunk;
        const ssize_t got = ::pread(fd, out + done, want, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<uint32_t>(got);
    }
    return done;
}

uint32_t os_write_at(int fd, const void* src, uint32_t n, uint64_t offset) {
    const auto* in = static_cast<const uint8_t*>(src);
    uint32_t done = 0;
    while (done < n) {
        const uint64_t at = offset + done;
        if (at > kMaxOffset) break;
        const uint32_t want = n - done < kMaxChunk ? n - done : kMaxChunk;
        const ssize_t put = ::pwrite(fd, in + done, want, static_cast<off_t>(at));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) break;
        done += static_cast<uint32_t>(put);
    }
    return done;
}

uint64_t os_size(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_size < 0) return kUnknown;
    return static_cast<uint64_t>(st.st_size);
}

}  // namespace fw::kvtfile
