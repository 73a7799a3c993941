// The Zembra reader record and the operations its files share.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "kvt_audio.h"
#include "kvt_zembra.h"
#include "kvtutil/util/util_array.h"
#include "kvtutil/zembra/code_tree.h"

namespace fw::zembra {

constexpr uint32_t kHeaderBytes = 104;
constexpr uint32_t kHeaderWords = 26;
constexpr uint32_t kTracks = 7;
constexpr uint32_t kIoBlock = 4096;
constexpr uint32_t kMinReadAhead = 8192;
constexpr uint32_t kDirectPiece = 16384;
constexpr uint32_t kSpareBytes = 8;  // decoders may fetch a little past a bitstream
constexpr uint32_t kNone = 0xFFFFFFFFu;

// The four value trees in file order.
enum TreeIndex : uint32_t { kMapTree = 0, kColourTree = 1, kFullTree = 2, kTypeTree = 3 };

// Where decoded pictures go: line y of the movie at line0 + y * step.
struct Destination {
    uint8_t* line0 = nullptr;
    intptr_t step = 0;
};

// File access: pread at movie-relative offsets, with the read-ahead buffer
// holding file bytes [ra_start, ra_start + ra_fill) and ra_used of them taken.
struct MovieFile {
    int fd = -1;
    bool own_fd = false;
    uint64_t start = 0;      // file offset of the movie's first byte
    uint64_t available = 0;  // bytes of the movie the file holds
    UtilArray<uint8_t> read_ahead;
    uint64_t ra_start = 0;
    uint32_t ra_fill = 0;
    uint32_t ra_used = 0;
    uint64_t position = 0;  // movie offset of the next byte a streamed read delivers
};

// Byte ranges of the prepared frame inside its data.
struct FrameLayout {
    std::span<const uint8_t> data;          // the whole frame
    std::array<uint32_t, kTracks> sound{};  // offset of each track's chunk, or kNone
    uint32_t picture = 0;                   // offset of the picture bitstream
    bool damaged = false;                   // the chunks do not fit the frame
};

struct ZembRecord {
    ZembMovie pub;  // first: callers see these fields
    uint32_t open_flags = 0;
    MovieFile file;
    uint32_t table_frames = 0;    // m: frames in the tables (n + 1 with a ring frame)
    uint64_t first_frame = 0;     // movie offset of frame 0
    UtilArray<uint32_t> sizes;    // frame byte sizes (low two bits cleared)
    UtilArray<uint8_t> types;     // frame type bytes
    UtilArray<uint64_t> offsets;  // movie offset of each frame, m + 1 entries
    bool magic4 = false;
    UtilArray<uint32_t> tree_storage;
    std::array<ValueTree, 4> trees;
    bool attached = false;
    Destination dest;
    UtilArray<uint8_t> whole;  // every frame's data when held in memory
    uint64_t whole_valid = 0;  // bytes of it the file delivered
    UtilArray<uint8_t> frame_buffer;
    FrameLayout frame;
    uint32_t palette_handed_out = kNone;
    uint32_t known_palette_frame = kNone;  // a palette frame whose resulting palette is kept
    uint8_t known_palette[768] = {};
    std::array<OrvoAudioDecoder*, kTracks> decoders{};
    bool trace = false;
};

inline ZembRecord* record_of(ZembMovie* m) { return reinterpret_cast<ZembRecord*>(m); }

inline uint32_t get_u32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// ---- File access (zembra_io.cpp) ----
// Reads count bytes at a movie offset straight from the file; returns the bytes read.
uint32_t file_read_at(MovieFile& f, uint64_t offset, void* dest, uint64_t count);
// Streamed read of count bytes at file.position; false when the file ran short.
bool stream_read(MovieFile& f, uint8_t* dest, uint32_t count);
// Moves the stream to a movie offset, keeping read-ahead data that cover it.
void stream_seek(MovieFile& f, uint64_t offset);
void file_close(MovieFile& f);

// ---- Frames (zembra_frame.cpp) ----
// Makes frame index k current (wrap-around and ring frame resolved), reads
// its data and prepares it.
void go_to_frame(ZembRecord& r, uint64_t k);
// As go_to_frame, for a jump: the palette is first rebuilt to the one in force
// before frame k, and the new-palette flag is set when the palette shown
// changes.
void seek_to_frame(ZembRecord& r, uint64_t k);

// ---- Palette chunk (palette_chunk.cpp) ----
// Applies a palette chunk's codes (the bytes after its length byte) to the
// 768-byte palette.
void apply_palette_codes(std::span<const uint8_t> codes, uint8_t* palette);

// ---- Picture (picture_decode.cpp) ----
// Decodes the prepared frame's picture bitstream; false when it ran out.
bool decode_picture(ZembRecord& r, std::span<const uint8_t> bits);

// ---- Trace (zembra_trace.cpp) ----
// Whether the profile asks for trace lines (read once per process).
bool trace_enabled();
// A line of text and value; a message that carries its own line end.
void trace_line(const char* text, const char* value);
void trace_text(const char* text);
void trace_number(const char* text, uint64_t value);

}  // namespace fw::zembra
