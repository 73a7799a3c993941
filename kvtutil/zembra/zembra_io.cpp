// File access of the Zembra reader. Streamed frames are read in file-aligned
// pieces: what waits in the read-ahead buffer first, then large parts straight
// into the destination, then the rest through the read-ahead buffer, so that
// every file read starts on a 4096-byte boundary of the file and playback
// reads each byte once.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "kvtutil/zembra/zembra_record.h"

namespace fw::zembra {

uint32_t file_read_at(MovieFile& f, uint64_t offset, void* dest, uint64_t count) {
    auto* out = static_cast<uint8_t*>(dest);
    uint64_t done = 0;
    while (done < count) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(count - done, 1u << 30));
        const ssize_t got = pread(f.fd, out + done, want, static_cast<off_t>(f.start + offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<uint64_t>(got);
    }
    return static_cast<uint32_t>(done);
}

namespace {

uint64_t file_next(const MovieFile& f) { return f.ra_start + f.ra_fill; }

// Bytes from the movie offset to the next 4096-byte boundary of the file.
uint32_t to_boundary(const MovieFile& f, uint64_t offset) {
    const uint32_t r = static_cast<uint32_t>((f.start + offset) % kIoBlock);
    return r ? kIoBlock - r : 0;
}

// Refills the read-ahead buffer with want bytes from the next file offset.
uint32_t fill_read_ahead(MovieFile& f, uint32_t want) {
    const uint64_t at = file_next(f);
    f.ra_start = at;
    f.ra_used = 0;
    f.ra_fill = file_read_at(f, at, f.read_ahead.data(), want);
    return f.ra_fill;
}

}  // namespace

bool stream_read(MovieFile& f, uint8_t* dest, uint32_t count) {
    const uint32_t waiting = f.ra_fill - f.ra_used;
    const uint32_t take = std::min(count, waiting);
    std::memcpy(dest, f.read_ahead.data() + f.ra_used, take);
    f.ra_used += take;
    f.position += take;
    dest += take;
    count -= take;
    while (count > kIoBlock) {
        const uint32_t piece = std::min(kDirectPiece, count & ~(kIoBlock - 1));
        const uint64_t at = file_next(f);
        if (file_read_at(f, at, dest, piece) != piece) return false;
        f.ra_start = at + piece;
        f.ra_fill = f.ra_used = 0;
        f.position += piece;
        dest += piece;
        count -= piece;
    }
    if (count == 0) return true;
    // The file may end inside the rounded-up read: only the bytes asked for
    // must arrive.
    if (fill_read_ahead(f, kIoBlock) < count) return false;
    std::memcpy(dest, f.read_ahead.data(), count);
    f.ra_used = count;
    f.position += count;
    return true;
}

void stream_seek(MovieFile& f, uint64_t offset) {
    if (offset >= f.ra_start && offset <= file_next(f)) {
        f.ra_used = static_cast<uint32_t>(offset - f.ra_start);
        f.position = offset;
        return;
    }
    f.ra_start = offset;
    f.ra_fill = f.ra_used = 0;
    f.position = offset;
    if (const uint32_t lead = to_boundary(f, offset)) fill_read_ahead(f, lead);
}

void file_close(MovieFile& f) {
    if (f.own_fd && f.fd >= 0) close(f.fd);
    f.fd = -1;
    f.read_ahead.reset();
}

}  // namespace fw::zembra
