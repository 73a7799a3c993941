// Buffered output file of an encoder session.
#include "orvomake/container/file_writer.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "common/runtime/runtime.h"

namespace fw {
namespace {

// pwrite may write fewer bytes than asked, so the loop advances the pointer and the offset by what
// was taken and retries when interrupted. Because pwrite takes an explicit offset, the writer's
// seeks never need lseek.
bool write_all(int fd, const unsigned char* p, size_t n, uint64_t offset) {
    while (n > 0) {
        const ssize_t done = pwrite(fd, p, n, static_cast<off_t>(offset));
        if (done < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (done == 0) {
            errno = ENOSPC;  // a regular file that takes nothing has no room left
            return false;
        }
        p += done;
        n -= static_cast<size_t>(done);
        offset += static_cast<uint64_t>(done);
    }
    return true;
}

// Marks the writer failed; the first failure's reason is kept for the user.
bool fail(FileWriter& w, int reason = errno) {
    if (!w.failed && w.reason == 0) w.reason = reason;
    w.failed = true;
    return false;
}

}  // namespace

bool FileWriterCreate(FileWriter& w, const char* path) {
    // Starts from a default state: position, base and end are 0, the limit is 32 bits, and
    // `failed` and `reason` are clear.
    w = FileWriter{};
    w.fd = open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (w.fd < 0) return false;
    // The advice is only a hint, so its result is ignored.
    posix_fadvise(w.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return true;
}

void FileWriterAttach(FileWriter& w, int fd) {
    w = FileWriter{};
    w.fd = fd;
    posix_fadvise(w.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

bool FileWriterFlush(FileWriter& w) {
    if (w.failed) return false;
    if (w.fill == 0) return true;
    // The buffer is written at `base`, the file offset of buffer[0]; the write position `pos` is
    // left unchanged.
    if (!write_all(w.fd, w.buffer, w.fill, w.base)) return fail(w);
    w.base += w.fill;
    w.fill = 0;
    return true;
}

bool FileWriterWrite(FileWriter& w, const void* data, size_t n) {
    // Once failed, the writer refuses every write; fail keeps the reason recorded first.
    if (w.failed || w.fd < 0) return fail(w);
    // This order of tests cannot wrap. For example, with the default limit 0xFFFFFFFF, pos
    // 0xFFFFFFF0 and n 32, the second test is true and the write fails with EFBIG.
    if (n > w.limit || w.pos > w.limit - n) return fail(w, EFBIG);
    if (n == 0) return true;  // nothing to copy (data may then be null)
    const auto* src = static_cast<const unsigned char*>(data);
    // The buffer is allocated at the first non-empty write and anchored at the current position.
    if (!w.buffer) {
        w.buffer = static_cast<unsigned char*>(utilmalloc(kFileWriterBufferBytes));
        if (!w.buffer) return fail(w, ENOMEM);
        w.base = w.pos;
        w.fill = 0;
    }
    // Inside (or right after) the buffered range and fitting: copy.
    const bool in_range = w.pos >= w.base && w.pos - w.base <= w.fill;
    if (!in_range || w.pos - w.base + n > kFileWriterBufferBytes) {
        if (!FileWriterFlush(w)) return false;
        w.base = w.pos;
        // Writes at least a buffer long go straight to the file without copying. The empty buffer
        // is then re-anchored just after them.
        if (n >= kFileWriterBufferBytes) {
            if (!write_all(w.fd, src, n, w.pos)) return fail(w);
            w.base = w.pos = w.pos + n;
            if (w.pos > w.end) w.end = w.pos;
            return true;
        }
    }
    // This narrowing holds because pos - base is at most `fill` here, which is below the buffer
    // size.
    const uint32_t at = static_cast<uint32_t>(w.pos - w.base);
    std::memcpy(w.buffer + at, src, n);
    // `fill` only grows, so patching bytes inside the buffer keeps the later bytes buffered.
    if (at + n > w.fill) w.fill = static_cast<uint32_t>(at + n);
    w.pos += n;
    if (w.pos > w.end) w.end = w.pos;
    return true;
}

bool FileWriterPut32(FileWriter& w, uint32_t value) {
    // Least significant byte first.
    const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                    static_cast<unsigned char>(value >> 16),
                                    static_cast<unsigned char>(value >> 24)};
    return FileWriterWrite(w, bytes, 4);
}

bool FileWriterCommit(FileWriter& w) {
    if (!FileWriterFlush(w)) return false;
    // Flushing first makes the fsync cover the buffered bytes too.
    if (fsync(w.fd) != 0) return fail(w);
    return true;
}

bool FileWriterClose(FileWriter& w) {
    // The file is closed and the buffer freed even when the flush fails; only the result and
    // `failed` report it.
    bool ok = w.fd >= 0 && FileWriterFlush(w);
    if (w.fd >= 0 && close(w.fd) != 0) ok = fail(w);
    w.fd = -1;
    utilfree(w.buffer);
    w.buffer = nullptr;
    w.fill = 0;
    if (!ok) w.failed = true;
    return ok;
}

void FileWriterAbandon(FileWriter& w) {
    // The close result is ignored and the buffered bytes are dropped.
    if (w.fd >= 0) close(w.fd);
    w.fd = -1;
    utilfree(w.buffer);
    w.buffer = nullptr;
    w.fill = 0;
}

}  // namespace fw
