// The structure of a RIFF AVI file as the frame source needs it: its streams
// with their headers, formats and chunk indexes (idx1, the OpenDML indx
// super index, or a scan of the movi list when the file has neither).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "kvt_file.h"

namespace fw::avi {

constexpr uint32_t fourcc(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

// Where one chunk's data lies in the file.
struct IndexEntry {
    uint64_t offset = 0;  // first data byte (after the chunk header)
    uint32_t size = 0;
    bool key = true;
};

struct Stream {
    uint32_t type = 0;  // 'vids', 'auds', ...
    uint32_t handler = 0;
    uint32_t scale = 0, rate = 0, start = 0, length = 0;
    std::vector<uint8_t> format;  // the strf chunk
    std::vector<IndexEntry> index;
};

struct AviFile {
    uint32_t micro_seconds_per_frame = 0;
    std::vector<Stream> streams;
};

// Reads bytes at absolute positions, never past the end of the file.
class FileBytes {
public:
    explicit FileBytes(KVTFile* f) : f_(f), size_(KVTFileSize(f)) {}
    uint64_t size() const { return size_; }
    bool read(uint64_t pos, void* dest, uint32_t n) {
        if (pos > size_ || n > size_ - pos) return false;
        KVTFileSetPos(f_, pos);
        return KVTFileGet(f_, dest, n) == n;
    }
    // 0 when the bytes are not in the file; `ok` then turns false.
    uint32_t u32(uint64_t pos, bool& ok);
    uint64_t u64(uint64_t pos, bool& ok);

private:
    KVTFile* f_;
    uint64_t size_;
};

// Parses the headers and the index of every stream; false when the file is no
// AVI (no "RIFF....AVI " or no stream header).
bool parse_avi(FileBytes& file, AviFile& avi);

// Index parsing, given the movi list (position of its "movi" type word and
// its end) and the idx1 chunk (size 0 when there is none).
struct Span64 {
    uint64_t pos = 0, size = 0;
};
void read_idx1(FileBytes& file, Span64 idx1, Span64 movi, AviFile& avi);
// True when the super index was read (entries added to `stream`).
bool read_super_index(FileBytes& file, Span64 indx, Stream& stream);
void scan_movi(FileBytes& file, Span64 movi, AviFile& avi);

// The stream number of a chunk id ("00dc" is stream 0); -1 when it has none.
int stream_of(uint32_t chunk_id);

}  // namespace fw::avi
