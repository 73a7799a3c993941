// The three ways to find a stream's chunks: the idx1 index of the first RIFF,
// the OpenDML super index (indx) with its standard indexes (ix##), and, for a
// file without either, a walk over the movi list.
#include <algorithm>

#include "avi_file.h"

namespace fw::avi {

namespace {

constexpr uint32_t kKeyFrame = 0x10;       // idx1 flag
constexpr uint32_t kNotKey = 0x80000000u;  // standard index: bit 31 of the size
constexpr uint8_t kIndexOfIndexes = 0, kIndexOfChunks = 1;
constexpr uint32_t kIdx1Bytes = 16, kSuperBytes = 16, kStandardBytes = 8;
constexpr uint32_t kIndexHeaderBytes = 24;

// Only picture and sound chunks count as a stream's samples (palette changes
// "##pc" and the like are not frames).
void add(AviFile& avi, uint32_t id, IndexEntry e) {
    const uint32_t kind = id >> 16;
    if (kind != ('d' | 'b' << 8) && kind != ('d' | 'c' << 8) && kind != ('w' | 'b' << 8)) return;
    const int n = stream_of(id);
    if (n >= 0 && static_cast<size_t>(n) < avi.streams.size())
        avi.streams[static_cast<size_t>(n)].index.push_back(e);
}

// idx1 offsets count from the "movi" type word in most files and from the
// start of the file in some; the first entry tells which.
uint64_t idx1_base(FileBytes& f, Span64 idx1, Span64 movi) {
    bool ok = true;
    for (uint64_t pos = idx1.pos; idx1.pos + idx1.size - pos >= kIdx1Bytes; pos += kIdx1Bytes) {
        const uint32_t id = f.u32(pos, ok);
        if (id == fourcc("rec ")) continue;
        const uint32_t offset = f.u32(pos + 8, ok);
        bool at_movi = true, at_zero = true;
        if (f.u32(movi.pos + offset, at_movi) == id && at_movi) return movi.pos;
        if (f.u32(offset, at_zero) == id && at_zero) return 0;
        break;
    }
    return movi.pos;
}

// One standard index chunk (ix##): a base offset and entries of offset and size.
void read_standard_index(FileBytes& f, uint64_t pos, Stream& s) {
    bool ok = true;
    const uint32_t id = f.u32(pos, ok);
    (void)id;
    const uint64_t size = f.u32(pos + 4, ok);
    const uint64_t data = pos + 8;
    if (!ok || size < kIndexHeaderBytes || f.size() - std::min(f.size(), data) < kIndexHeaderBytes) return;
    uint8_t head[kIndexHeaderBytes];
    if (!f.read(data, head, kIndexHeaderBytes) || head[3] != kIndexOfChunks) return;
    const uint32_t entries = head[4] | head[5] << 8 | head[6] << 16 | uint32_t{head[7]} << 24;
    const uint64_t base = f.u64(data + 12, ok);
    const uint64_t room = (std::min(size, f.size() - data) - kIndexHeaderBytes) / kStandardBytes;
    const uint64_t count = std::min<uint64_t>(entries, room);
    // Every chunk takes at least its 8-byte header in the file: more entries
    // than that (super index entries naming one standard index many times)
    // would let a small file fill memory.
    const uint64_t most = f.size() / 8;
    for (uint64_t i = 0; i < count && ok && s.index.size() < most; ++i) {
        const uint64_t at = data + kIndexHeaderBytes + i * kStandardBytes;
        const uint32_t offset = f.u32(at, ok), length = f.u32(at + 4, ok);
        s.index.push_back({base + offset, length & ~kNotKey, (length & kNotKey) == 0});
    }
}

}  // namespace

void read_idx1(FileBytes& f, Span64 idx1, Span64 movi, AviFile& avi) {
    const uint64_t base = idx1_base(f, idx1, movi);
    bool ok = true;
    for (uint64_t pos = idx1.pos; idx1.pos + idx1.size - pos >= kIdx1Bytes && ok; pos += kIdx1Bytes) {
        const uint32_t id = f.u32(pos, ok), flags = f.u32(pos + 4, ok);
        const uint32_t offset = f.u32(pos + 8, ok), size = f.u32(pos + 12, ok);
        add(avi, id, {base + offset + 8, size, (flags & kKeyFrame) != 0});
    }
}

bool read_super_index(FileBytes& f, Span64 indx, Stream& s) {
    if (indx.size < kIndexHeaderBytes) return false;
    uint8_t head[kIndexHeaderBytes];
    if (!f.read(indx.pos, head, kIndexHeaderBytes) || head[3] != kIndexOfIndexes) return false;
    const uint32_t entries = head[4] | head[5] << 8 | head[6] << 16 | uint32_t{head[7]} << 24;
    const uint64_t count = std::min<uint64_t>(entries, (indx.size - kIndexHeaderBytes) / kSuperBytes);
    bool ok = true;
    for (uint64_t i = 0; i < count && ok; ++i)
        read_standard_index(f, f.u64(indx.pos + kIndexHeaderBytes + i * kSuperBytes, ok), s);
    return !s.index.empty();
}

void scan_movi(FileBytes& f, Span64 movi, AviFile& avi) {
    const uint64_t end = movi.pos + movi.size;
    bool ok = true;
    uint64_t pos = movi.pos + 4;
    while (ok && pos < end && end - pos >= 8) {
        const uint32_t id = f.u32(pos, ok);
        const uint64_t size = std::min<uint64_t>(f.u32(pos + 4, ok), end - pos - 8);
        if (id == fourcc("LIST")) {
            pos += 12;  // a "rec " list: its chunks follow
            continue;
        }
        add(avi, id, {pos + 8, static_cast<uint32_t>(size), true});
        pos += 8 + size + (size & 1);
    }
}

}  // namespace fw::avi
