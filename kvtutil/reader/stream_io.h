// OrvoStreamIO: file access of the Orvo reader. Direct reads for the header,
// tables and index, and a read-ahead ring of 16384-byte chunks for the frame
// packets, filled one chunk at a time on the caller's thread.
#pragma once

#include <cstdint>

namespace fw {

constexpr uint32_t kStreamChunk = 16384;
constexpr uint32_t kStreamCurrent = 0xFFFFFFFFu;  // "where the last read stopped"

struct OrvoStreamIO {
    int fd = -1;
    bool caller_owned = false;
    uint64_t base = 0;         // descriptor position at open; added to every offset
    uint64_t file_size = 0;    // bytes of the movie (offsets 0 .. file_size)
    uint64_t file_pos = 0;     // next byte the file delivers
    uint64_t logical_pos = 0;  // next byte the consumer receives
    uint8_t* ring = nullptr;
    uint32_t ring_size = 0;  // multiple of kStreamChunk, 0 when unbuffered
    uint32_t read_pos = 0;
    uint32_t write_pos = 0;
    uint32_t held = 0;
    uint32_t free_space = 0;
    uint64_t fill_target = 0;
    bool read_error = false;
};

// Opens by path (read-only, close-on-exec). False when the file cannot be opened.
[[nodiscard]] bool stream_open_path(OrvoStreamIO& io, const char* path);
// Takes a caller's descriptor; its current position becomes offset 0.
[[nodiscard]] bool stream_open_fd(OrvoStreamIO& io, int fd);
// Size in bytes of what the descriptor holds from the base offset on.
uint64_t stream_available(const OrvoStreamIO& io);

// Reads count bytes at offset (or kStreamCurrent); returns the bytes read.
uint32_t stream_read_direct(OrvoStreamIO& io, uint32_t offset, void* dest, uint32_t count);
// Delivers count bytes at offset through the ring; returns the bytes delivered.
uint32_t stream_read_frame(OrvoStreamIO& io, uint32_t offset, void* dest, uint32_t count);
// The wanted size rounded up to a multiple of kStreamChunk (64-bit: never wraps).
uint64_t stream_buffer_size(uint64_t wanted);
void stream_attach(OrvoStreamIO& io, uint8_t* buffer, uint32_t size, uint64_t file_size);
// Reads at most one chunk into the ring; returns the bytes read.
uint32_t stream_fill_step(OrvoStreamIO& io);
// Runs one fill-step when the ring is below three quarters of its fill target.
void stream_top_up(OrvoStreamIO& io);
void stream_close(OrvoStreamIO& io);

}  // namespace fw
