// Buffered output file of an encoder session: POSIX calls with 64-bit offsets,
// a 128 KiB write buffer allocated at the first write, and seeks that stay
// inside the buffered range without touching the file (so that a field patched
// just behind the write position costs no system call).
#pragma once

#include <cstddef>
#include <cstdint>

namespace fw {

constexpr uint32_t kFileWriterBufferBytes = 131072;

struct FileWriter {
    int fd = -1;
    unsigned char* buffer = nullptr;  // kFileWriterBufferBytes, from utilmalloc
    uint64_t base = 0;                // file offset of buffer[0]
    uint32_t fill = 0;                // bytes held in the buffer
    uint64_t pos = 0;                 // write position
    uint64_t end = 0;                 // file end as written so far (buffer included)
    // Writes that would reach past this size fail: the container addresses
    // packets with 32-bit offsets, so a larger file could not be indexed.
    uint64_t limit = 0xFFFFFFFFull;
    bool failed = false;  // sticky: a write, seek or commit failed
    int reason = 0;       // errno of the first failure (EFBIG past `limit`)
};

// Creates (or truncates) `path` for reading and writing. False when it cannot.
[[nodiscard]] bool FileWriterCreate(FileWriter& w, const char* path);
// Writes into the file open on `fd` (read and write), which the writer now owns.
void FileWriterAttach(FileWriter& w, int fd);

// Writes n bytes at the write position. False (and `failed` set) on error.
[[nodiscard]] bool FileWriterWrite(FileWriter& w, const void* data, size_t n);
[[nodiscard]] bool FileWriterPut32(FileWriter& w, uint32_t value);  // little endian

// Moves the write position; nothing is written until the next write.
inline void FileWriterSeek(FileWriter& w, uint64_t pos) { w.pos = pos; }
inline uint64_t FileWriterTell(const FileWriter& w) { return w.pos; }
// The greater of the file's end and the write position.
inline uint64_t FileWriterLength(const FileWriter& w) { return w.end > w.pos ? w.end : w.pos; }

// Writes the buffer out to the file (keeps the write position).
[[nodiscard]] bool FileWriterFlush(FileWriter& w);
// Writes the buffer out and asks the system to commit the file to disk.
[[nodiscard]] bool FileWriterCommit(FileWriter& w);
// Writes the buffer out, closes the file and frees the buffer. The result
// tells whether everything reached the file.
[[nodiscard]] bool FileWriterClose(FileWriter& w);
// Closes the file without writing the buffer (the file is about to be deleted).
void FileWriterAbandon(FileWriter& w);

}  // namespace fw
