// Walking the RIFF tree of an AVI file. Every chunk size is clamped to its
// parent's end, so a damaged size can neither leave the file nor stop the walk
// from advancing.
#include <algorithm>

#include "avi_file.h"

namespace fw::avi {

namespace {

// header_list ignores every strl list past this count, because a chunk id can name no stream
// numbered above 99.
constexpr size_t kMaxStreams = 100;  // chunk ids carry two decimal digits
// A larger strf chunk is skipped, which leaves that stream's format empty.
constexpr uint64_t kMaxFormatBytes = 65536;

struct Chunk {
    uint32_t id = 0;
    uint64_t data = 0, size = 0;
    // Data is padded to an even length: data at 20 with size 5 puts the next chunk at 26.
    uint64_t next() const { return data + size + (size & 1); }
};

// False when fewer than 8 header bytes remain before end, or when a read fails. The size is
// clamped to end, so next() always lies past pos and at most one pad byte past end, where the next
// call returns false.
bool chunk_at(FileBytes& f, uint64_t pos, uint64_t end, Chunk& c) {
    if (pos >= end || end - pos < 8) return false;
    bool ok = true;
    c.id = f.u32(pos, ok);
    const uint64_t size = f.u32(pos + 4, ok);
    c.data = pos + 8;
    c.size = std::min(size, end - c.data);
    return ok;
}

// Fields at their AVISTREAMHEADER offsets: type and handler, then scale, rate, start and length at
// 20 to 32, hence the 36-byte minimum. A failed read zeroes the type, so the stream counts as
// neither video nor sound.
void stream_header(FileBytes& f, const Chunk& c, Stream& s) {
    if (c.size < 36) return;
    bool ok = true;
    s.type = f.u32(c.data, ok);
    s.handler = f.u32(c.data + 4, ok);
    s.scale = f.u32(c.data + 20, ok);
    s.rate = f.u32(c.data + 24, ok);
    s.start = f.u32(c.data + 28, ok);
    s.length = f.u32(c.data + 32, ok);
    if (!ok) s.type = 0;
}

void stream_list(FileBytes& f, const Chunk& list, AviFile& avi) {
    Stream s;
    Span64 indx;
    const uint64_t end = list.data + list.size;
    Chunk c;
    // list.data + 4 skips the list's "strl" type word.
    for (uint64_t pos = list.data + 4; chunk_at(f, pos, end, c); pos = c.next()) {
        if (c.id == fourcc("strh")) {
            stream_header(f, c, s);
        } else if (c.id == fourcc("strf") && c.size <= kMaxFormatBytes) {
            s.format.resize(c.size);
            if (!f.read(c.data, s.format.data(), static_cast<uint32_t>(c.size))) s.format.clear();
        } else if (c.id == fourcc("indx")) {
            indx = {c.data, c.size};
        }
    }
    // The super index is read after the walk, so an indx placed before strh or strf still works;
    // its entries go straight into this stream.
    if (indx.size) read_super_index(f, indx, s);
    // Every strl list adds a stream, even one without a header, so each stream's position matches
    // the number its chunk ids carry.
    avi.streams.push_back(std::move(s));
}

void header_list(FileBytes& f, const Chunk& list, AviFile& avi) {
    const uint64_t end = list.data + list.size;
    Chunk c;
    bool ok = true;
    for (uint64_t pos = list.data + 4; chunk_at(f, pos, end, c); pos = c.next()) {
        // The main header's first field is the microseconds per frame.
        if (c.id == fourcc("avih") && c.size >= 4) avi.micro_seconds_per_frame = f.u32(c.data, ok);
        if (c.id == fourcc("LIST") && c.size >= 4 && f.u32(c.data, ok) == fourcc("strl") &&
            avi.streams.size() < kMaxStreams)
            stream_list(f, c, avi);
    }
}

}  // namespace

uint32_t FileBytes::u32(uint64_t pos, bool& ok) {
    uint8_t b[4];
    if (!read(pos, b, 4)) {
        ok = false;
        return 0;
    }
    return b[0] | b[1] << 8 | b[2] << 16 | uint32_t{b[3]} << 24;
}

uint64_t FileBytes::u64(uint64_t pos, bool& ok) {
    const uint64_t low = u32(pos, ok);
    return low | uint64_t{u32(pos + 4, ok)} << 32;
}

int stream_of(uint32_t id) {
    // The first byte is the tens digit: "12wb" gives 1 * 10 + 2 = 12.
    const int d0 = static_cast<int>(id & 0xFF) - '0', d1 = static_cast<int>((id >> 8) & 0xFF) - '0';
    if (d0 < 0 || d0 > 9 || d1 < 0 || d1 > 9) return -1;
    return d0 * 10 + d1;
}

bool parse_avi(FileBytes& f, AviFile& avi) {
    bool ok = true;
    if (f.u32(0, ok) != fourcc("RIFF") || f.u32(8, ok) != fourcc("AVI ") || !ok) return false;
    // The walk ends at the RIFF size or at the end of the file, whichever comes first.
    const uint64_t end = std::min<uint64_t>(f.size(), uint64_t{8} + f.u32(4, ok));
    Span64 movi, idx1;
    Chunk c;
    for (uint64_t pos = 12; chunk_at(f, pos, end, c); pos = c.next()) {
        if (c.id == fourcc("LIST") && c.size >= 4) {
            const uint32_t type = f.u32(c.data, ok);
            if (type == fourcc("hdrl")) header_list(f, c, avi);
            // Only the first movi list is kept; a later idx1 chunk replaces an earlier one.
            if (type == fourcc("movi") && movi.size == 0) movi = {c.data, c.size};
        } else if (c.id == fourcc("idx1")) {
            idx1 = {c.data, c.size};
        }
    }
    if (avi.streams.empty()) return false;
    // Streams without a super index of their own (some writers give one to
    // the video only) take their chunks from idx1, else from the movi list.
    const auto unindexed = [&] {
        return std::any_of(avi.streams.begin(), avi.streams.end(),
                           [](const Stream& s) { return s.index.empty(); });
    };
    if (!unindexed()) return true;
    // The fallback works on a copy so that streams with their own super index keep it. idx1 is
    // tried first, and the movi scan runs only when idx1 gave no stream anything. Each stream that
    // is still empty then takes its entries from the copy.
    AviFile found = avi;
    for (Stream& s : found.streams) s.index.clear();
    if (idx1.size) read_idx1(f, idx1, movi, found);
    const bool any = std::any_of(found.streams.begin(), found.streams.end(),
                                 [](const Stream& s) { return !s.index.empty(); });
    if (!any && movi.size) scan_movi(f, movi, found);
    for (size_t i = 0; i < avi.streams.size(); ++i)
        if (avi.streams[i].index.empty()) avi.streams[i].index = std::move(found.streams[i].index);
    return true;
}

}  // namespace fw::avi
