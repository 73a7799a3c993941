// The KVTFile record and the helpers its operations share.
//
// One buffer serves both directions. While reading, buffer[0, fill) holds the
// bytes that end at file offset `base`, and `cursor` of them are consumed.
// While writing, buffer[0, cursor) waits to go to offset `base`, and `fill` is
// how many bytes the buffer takes before it is written out. The logical
// position is therefore base + cursor while writing and base - fill + cursor
// while reading, less 1 when bits of the current byte are consumed (that byte
// has already left the buffer).
#pragma once

#include <cstdint>

#include "kvt_file.h"

struct KVTFile {
    int handle;            // -1 marks a closed record
    char name[128];        // as given at open, NUL-terminated
    uint8_t* buffer;       // allocated at the first read or write; null = unbuffered
    uint32_t capacity;     // buffer size; 0 = unbuffered
    uint32_t fill;         // reading: valid bytes; writing: bytes the buffer takes
    uint32_t cursor;       // reading: bytes consumed; writing: bytes waiting
    uint64_t base;         // file offset after the buffered bytes / of the waiting bytes
    uint64_t known_size;   // file size as last learned; kUnknown when not fetched
    uint8_t bit_count;     // bits consumed of / waiting in `bits` (0..7)
    uint8_t bits;          // reading: current byte; writing: waiting bits
    uint8_t writing;       // direction the buffer serves
    uint8_t write_failed;  // some write of this file did not reach the system
};

namespace fw::kvtfile {

constexpr uint64_t kUnknown = ~uint64_t{0};
// Largest offset the system accepts; a seek beyond it fails.
constexpr uint64_t kMaxOffset = static_cast<uint64_t>(INT64_MAX);

inline bool closed(const KVTFile* f) { return f == nullptr || f->handle < 0; }

inline uint64_t position(const KVTFile* f) {
    if (f->writing) return f->base + f->cursor;
    return f->base - f->fill + f->cursor - (f->bit_count != 0 ? 1 : 0);
}

inline uint32_t bit_mask(uint32_t n) { return n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1; }

// ---- System calls (kvt_file_os.cpp) ----
// Reads / writes n bytes at offset, retrying short transfers; returns the bytes
// transferred (0 at the end of the file or on failure).
uint32_t os_read_at(int fd, void* dst, uint32_t n, uint64_t offset);
uint32_t os_write_at(int fd, const void* src, uint32_t n, uint64_t offset);
// The file's size from the system, or kUnknown.
uint64_t os_size(int fd);

// ---- Buffer and direction (kvt_file_io.cpp) ----
// Allocates the buffer on first use; on failure the file goes on unbuffered.
void ensure_buffer(KVTFile* f);
// Writes out the waiting bytes; returns how many reached the system.
uint32_t flush_buffer(KVTFile* f);
// Pads waiting bits with zero bits and emits the byte.
void emit_partial(KVTFile* f);
// Turns the file to reading: pending bits and bytes are written out first.
void to_reading(KVTFile* f);
// Turns the file to writing at the logical position; the read buffer is dropped.
void to_writing(KVTFile* f);
// Byte transfers of a file already in the matching direction.
uint32_t read_raw(KVTFile* f, uint8_t* dst, uint32_t n);
uint32_t write_raw(KVTFile* f, const uint8_t* src, uint32_t n);
// Reads the next buffer-full; false at the end of the file.
bool refill(KVTFile* f);
// The known size, fetched from the system when not yet known.
uint64_t known_size(KVTFile* f);

}  // namespace fw::kvtfile
