// The three index forms of our AVI files.
#include "avi_writer.h"

namespace fw::output {

// Writes the low 16 bits little-endian, low byte first, so 0x1234 becomes the bytes 34 12; any
// higher bits of `v` are dropped.
void put_u16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
// Low half first, so 0x11223344 becomes the bytes 44 33 22 11.
void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    put_u16(out, v & 0xFFFF);
    put_u16(out, v >> 16);
}
void put_u64(std::vector<uint8_t>& out, uint64_t v) {
    put_u32(out, static_cast<uint32_t>(v));
    put_u32(out, static_cast<uint32_t>(v >> 32));
}

// The legacy index: an 8-byte chunk head, then 16 bytes per entry holding id, flags, offset and
// size. With "movi" at 12296, a chunk whose data starts at 12308 gets offset 12308 - 8 - 12296 =
// 4.
std::vector<uint8_t> build_idx1(std::span<const AviIndexEntry> entries, uint64_t movi_fourcc_offset) {
    std::vector<uint8_t> out;
    out.reserve(8 + entries.size() * 16);
    put_u32(out, fourcc("idx1"));
    // The size field counts the entries only, not the 8-byte head.
    put_u32(out, static_cast<uint32_t>(entries.size() * 16));
    for (const AviIndexEntry& e : entries) {
        put_u32(out, e.fourcc);
        put_u32(out, e.flags);
        // idx1 offsets point at the chunk header, counted from the "movi" word.
        put_u32(out, static_cast<uint32_t>(e.data_offset - 8 - movi_fourcc_offset));
        put_u32(out, e.size);
    }
    return out;
}

// An OpenDML standard index for one stream. Each entry's offset is relative to `base`, so it must
// fit in 32 bits, and it points at the chunk data rather than the chunk head.
std::vector<uint8_t> build_standard_index(uint32_t ix_fourcc, uint32_t chunk_fourcc,
                                          std::span<const AviIndexEntry> entries) {
    std::vector<uint8_t> out;
    const uint64_t base = entries.empty() ? 0 : entries.front().data_offset;
    put_u32(out, ix_fourcc);
    // 24 bytes of fields follow the chunk head (2 + 1 + 1 + 4 + 4 + 8 + 4), then 8 bytes per
    // entry.
    put_u32(out, static_cast<uint32_t>(24 + entries.size() * 8));
    put_u16(out, 2);   // longs per entry
    out.push_back(0);  // sub type
    out.push_back(1);  // AVI_INDEX_OF_CHUNKS
    put_u32(out, static_cast<uint32_t>(entries.size()));
    put_u32(out, chunk_fourcc);
    put_u64(out, base);
    put_u32(out, 0);
    for (const AviIndexEntry& e : entries) {
        put_u32(out, static_cast<uint32_t>(e.data_offset - base));
        // Bit 31 marks a chunk that is not a key frame.
        put_u32(out, e.size | ((e.flags & 0x10) ? 0u : 0x80000000u));
    }
    return out;
}

// The chunk always has room for `capacity` entries, whatever the number of entries used.
std::vector<uint8_t> build_super_index(uint32_t chunk_fourcc, std::span<const SuperIndexEntry> entries,
                                       uint32_t capacity) {
    std::vector<uint8_t> out;
    put_u32(out, fourcc("indx"));
    put_u32(out, 24 + capacity * 16);
    put_u16(out, 4);  // longs per entry
    out.push_back(0);
    out.push_back(0);  // AVI_INDEX_OF_INDEXES
    put_u32(out, static_cast<uint32_t>(entries.size()));
    put_u32(out, chunk_fourcc);
    put_u32(out, 0);
    put_u32(out, 0);
    put_u32(out, 0);
    for (const SuperIndexEntry& e : entries) {
        put_u64(out, e.offset);
        put_u32(out, e.size);
        put_u32(out, e.duration);
    }
    // Slots past the used entries stay zero, so the chunk is 8 + 24 + 16 × capacity bytes.
    out.resize(8 + 24 + size_t{capacity} * 16, 0);
    return out;
}

}  // namespace fw::output
