/*
 * Reads a movie through a POSIX descriptor, either straight from given positions or through a ring
 * that read-ahead fills in kStreamChunk pieces. file_pos is where the next file read starts.
 * logical_pos is the next byte handed to the caller, and the ring holds the `held` bytes between
 * them. Headers are read with stream_read_direct before stream_attach installs the ring and file
 * size. After that, stream_read_frame consumes data while stream_fill_step and stream_top_up
 * refill. Once read_error is set, frame reads and fill steps do nothing.
 */
#include "kvtutil/reader/stream_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace fw {
namespace {

// Reads up to count bytes at the absolute position; stops early only at the end
// of the file or on an error.
uint32_t read_at(int fd, uint64_t position, uint8_t* dest, uint32_t count) {
    uint32_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(fd, dest + done, count - done, static_cast<off_t>(position + done));
        // An interrupted pread is retried; 0 means end of file.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<uint32_t>(n);
    }
    return done;
}

// Reads from the file position on and advances it; a short read sets the error.
uint32_t read_file(OrvoStreamIO& io, uint8_t* dest, uint32_t count) {
    // Positions are relative to base, the offset a handle stood at when opened.
    const uint32_t got = read_at(io.fd, io.base + io.file_pos, dest, count);
    io.file_pos += got;
    // read_error is never cleared here.
    if (got < count) io.read_error = true;
    return got;
}

void empty_ring(OrvoStreamIO& io) {
    io.read_pos = 0;
    io.write_pos = 0;
    io.held = 0;
    // Every function here keeps held + free_space equal to ring_size.
    io.free_space = io.ring_size;
}

}  // namespace

bool stream_open_path(OrvoStreamIO& io, const char* path) {
    io = OrvoStreamIO{};
    if (!path) return false;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    // Directories are rejected because a read-only open succeeds on them.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return false;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    io.fd = fd;
    return true;
}

bool stream_open_fd(OrvoStreamIO& io, int fd) {
    io = OrvoStreamIO{};
    if (fd < 0) return false;
    // The descriptor's current offset becomes base, and caller_owned keeps stream_close from
    // closing it.
    const off_t position = ::lseek(fd, 0, SEEK_CUR);
    if (position < 0) return false;
    io.fd = fd;
    io.caller_owned = true;
    io.base = static_cast<uint64_t>(position);
    return true;
}

uint64_t stream_available(const OrvoStreamIO& io) {
    struct stat st {};
    if (io.fd < 0 || ::fstat(io.fd, &st) != 0 || st.st_size < 0) return 0;
    const auto size = static_cast<uint64_t>(st.st_size);
    return size > io.base ? size - io.base : 0;
}

uint32_t stream_read_direct(OrvoStreamIO& io, uint32_t offset, void* dest, uint32_t count) {
    // kStreamCurrent continues at file_pos. logical_pos follows it, and the ring is left
    // untouched.
    if (offset != kStreamCurrent) io.file_pos = offset;
    const uint32_t got = read_file(io, static_cast<uint8_t*>(dest), count);
    io.logical_pos = io.file_pos;
    return got;
}

uint32_t stream_read_frame(OrvoStreamIO& io, uint32_t offset, void* dest, uint32_t count) {
    if (io.read_error) return 0;
    auto* out = static_cast<uint8_t*>(dest);
    if (offset != kStreamCurrent && offset != io.logical_pos) {
        // A forward jump into bytes already in the ring drops them. With logical 1000, file_pos
        // 5000 and offset 3000, 2000 bytes are skipped. Any other jump empties the ring.
        if (offset > io.logical_pos && offset <= io.file_pos) {
            // The skipped bytes are in the ring: drop them.
            const auto skip = static_cast<uint32_t>(offset - io.logical_pos);
            io.read_pos += skip;
            if (io.read_pos >= io.ring_size && io.ring_size) io.read_pos -= io.ring_size;
            io.held -= skip;
            io.free_space += skip;
            io.logical_pos = offset;
        } else {
            io.file_pos = offset;
            io.logical_pos = offset;
            empty_ring(io);
        }
    }
    uint32_t delivered = 0;
    uint32_t from_ring = std::min(io.held, count);
    while (from_ring) {
        // Data that wraps past the ring's end is copied in two pieces.
        const uint32_t piece = std::min(from_ring, io.ring_size - io.read_pos);
        std::memcpy(out + delivered, io.ring + io.read_pos, piece);
        io.read_pos += piece;
        if (io.read_pos == io.ring_size) io.read_pos = 0;
        io.held -= piece;
        io.free_space += piece;
        delivered += piece;
        from_ring -= piece;
    }
    io.logical_pos += delivered;
    if (delivered < count) {
        // The remainder is read straight from the file into dest, not through the ring.
        const uint32_t got = read_file(io, out + delivered, count - delivered);
        delivered += got;
        io.logical_pos += got;
    }
    // fill_target is how much the ring should hold: the smaller of its size and the rest of the
    // file. If one more chunk would pass that, the target drops to held.
    const uint64_t left = io.file_size > io.logical_pos ? io.file_size - io.logical_pos : 0;
    io.fill_target = std::min<uint64_t>(io.ring_size, left);
    if (uint64_t{io.held} + kStreamChunk > io.fill_target) io.fill_target = io.held;
    return delivered;
}

uint64_t stream_buffer_size(uint64_t wanted) {
    // Rounds up to whole chunks; 0 stays 0.
    return (wanted + kStreamChunk - 1) / kStreamChunk * kStreamChunk;
}

void stream_attach(OrvoStreamIO& io, uint8_t* buffer, uint32_t size, uint64_t file_size) {
    io.ring = buffer;
    // Rounding down to whole chunks keeps a full chunk written at write_pos from crossing the
    // ring's end.
    io.ring_size = size / kStreamChunk * kStreamChunk;
    empty_ring(io);
    io.file_size = file_size;
    io.fill_target = 0;
}

uint32_t stream_fill_step(OrvoStreamIO& io) {
    if (io.read_error) return 0;
    // A tail shorter than a chunk is never read ahead; stream_read_frame reads it directly.
    if (io.free_space < kStreamChunk || io.file_pos + kStreamChunk > io.file_size) {
        io.fill_target = io.held;
        return 0;
    }
    const uint32_t got = read_file(io, io.ring + io.write_pos, kStreamChunk);
    io.write_pos += got;
    if (io.write_pos >= io.ring_size) io.write_pos = 0;
    io.held += got;
    io.free_space -= got;
    return got;
}

void stream_top_up(OrvoStreamIO& io) {
    if (!io.ring_size) return;
    // One chunk is read when held falls below 75% of fill_target, and the +1 avoids dividing by
    // zero. With target 100 and held 70, 71 * 100 / 101 is 70, so a chunk is read.
    if ((uint64_t{io.held} + 1) * 100 / (io.fill_target + 1) < 75) stream_fill_step(io);
}

void stream_close(OrvoStreamIO& io) {
    // Setting fd to -1 makes a repeated close do nothing.
    if (io.fd >= 0 && !io.caller_owned) ::close(io.fd);
    io.fd = -1;
}

}  // namespace fw
