/*
 * Builds an AVI file in memory with Bytes, which appends little-endian fields and patches each
 * chunk's size when it is closed, then writes the result to disk. write_avi writes the hdrl
 * headers through video_headers and sound_headers. It then writes a movi list of 00dc frames, each
 * followed by a 01wb sound chunk when there is one, and then either an idx1 chunk or an OpenDML
 * ix00 standard index inside movi. For OpenDML, the super index in the video strl is first written
 * as zeros and patched afterwards, at a position computed from the fixed header sizes. With a gap,
 * the last frame goes into a second AVIX RIFF that is written after a seek.
 */
#include "avi_writer.h"

#include <fstream>

namespace fwtest {

namespace {

// Appends fields little-endian: u32(0x12345678) pushes 78 56 34 12.
struct Bytes {
    std::vector<uint8_t> b;
    void u8(uint32_t v) { b.push_back(static_cast<uint8_t>(v)); }
    void u16(uint32_t v) { u8(v), u8(v >> 8); }
    void u32(uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); }
    void u64(uint64_t v) { u32(static_cast<uint32_t>(v)), u32(static_cast<uint32_t>(v >> 32)); }
    void raw(const std::vector<uint8_t>& v) {
        const size_t at = b.size();
        b.resize(at + v.size());
        for (size_t i = 0; i < v.size(); ++i) b[at + i] = v[i];
    }
    void set32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    // Starts a chunk (or a list when `type` is given); returns where its size goes.
    size_t open(uint32_t id, uint32_t type = 0) {
        u32(id);
        const size_t at = b.size();
        u32(0);
        if (type) u32(type);
        return at;
    }
    // The size counts everything after the size field, so a list's type word is included. The pad
    // byte for an odd length is appended after the size is set, so it is not counted. Chunks must
    // be closed innermost first, because each close measures up to the current end.
    void close(size_t at) {
        set32(at, static_cast<uint32_t>(b.size() - at - 4));
        if (b.size() & 1) u8(0);
    }
    void chunk(uint32_t id, const std::vector<uint8_t>& data) {
        const size_t at = open(id);
        raw(data);
        close(at);
    }
};

// One frame's placement for an OpenDML standard index; a false key sets bit 31 of the entry's
// size.
struct Placed {
    uint64_t data;  // absolute position of the chunk's data
    uint32_t size;
    bool key;
};

constexpr uint32_t kIndexOfIndexes = 0, kIndexOfChunks = 1;

// Writes 2 longs per entry, the index-of-chunks type, the entry count, the 00dc id, the base and a
// reserved word, then an offset and a size per frame. Offsets are data positions less base, so
// with base 0 they are absolute positions cut to 32 bits.
void standard_index(Bytes& out, const std::vector<Placed>& frames, uint64_t base) {
    const size_t at = out.open(avi_fourcc("ix00"));
    out.u16(2), out.u8(0), out.u8(kIndexOfChunks);
    out.u32(static_cast<uint32_t>(frames.size()));
    out.u32(avi_fourcc("00dc"));
    out.u64(base);
    out.u32(0);
    for (const Placed& p : frames) {
        out.u32(static_cast<uint32_t>(p.data - base));
        out.u32(p.size | (p.key ? 0 : 0x80000000u));
    }
    out.close(at);
}

// The whole ix00 chunk with its 8-byte header, as standard_index lays it out: 3 frames give 8 + 24
// + 24 = 56 bytes.
uint32_t index_bytes(size_t entries) { return 8 + 24 + static_cast<uint32_t>(entries) * 8; }

void video_headers(Bytes& h, const AviVideoSpec& v, uint32_t ix_count) {
    const size_t strl = h.open(avi_fourcc("LIST"), avi_fourcc("strl"));
    const size_t strh = h.open(avi_fourcc("strh"));
    h.u32(avi_fourcc("vids"));
    // A compression of 0 becomes the handler DIB in strh but stays 0 in strf.
    h.u32(v.compression == 0 ? avi_fourcc("DIB ") : v.compression);
    h.u32(0), h.u16(0), h.u16(0), h.u32(0);
    h.u32(v.scale), h.u32(v.rate), h.u32(0), h.u32(static_cast<uint32_t>(v.frames.size()));
    h.u32(0), h.u32(0xFFFFFFFF), h.u32(0);
    // strh's frame rectangle takes the absolute height, while the BITMAPINFOHEADER below keeps the
    // sign, so a negative height still marks top-down rows.
    h.u16(0), h.u16(0), h.u16(static_cast<uint32_t>(v.width)),
        h.u16(static_cast<uint32_t>(v.height < 0 ? -v.height : v.height));
    h.close(strh);
    const size_t strf = h.open(avi_fourcc("strf"));
    h.u32(40), h.u32(static_cast<uint32_t>(v.width)), h.u32(static_cast<uint32_t>(v.height));
    h.u16(1), h.u16(v.bits), h.u32(v.compression), h.u32(0), h.u32(0), h.u32(0);
    h.u32(static_cast<uint32_t>(v.colours.size() / 4)), h.u32(0);
    h.raw(v.colours);
    h.close(strf);
    if (ix_count) {
        // Room for the super index; its entries are filled in later.
        const size_t indx = h.open(avi_fourcc("indx"));
        // 4 longs per entry, the index-of-indexes type, ix_count entries and three reserved words.
        // Each 16-byte entry (position, size, duration) stays zero until write_avi patches it.
        h.u16(4), h.u8(0), h.u8(kIndexOfIndexes), h.u32(ix_count), h.u32(avi_fourcc("00dc"));
        h.u32(0), h.u32(0), h.u32(0);
        for (uint32_t i = 0; i < ix_count; ++i) h.u64(0), h.u32(0), h.u32(0);
        h.close(indx);
    }
    h.close(strl);
}

void sound_headers(Bytes& h, const AviSoundSpec& s) {
    // Bytes per sample frame: 2 channels at 16 bits give 4.
    const uint32_t align = s.channels * s.bits / 8;
    uint64_t bytes = 0;
    for (const auto& c : s.chunks) bytes += c.size();
    const size_t strl = h.open(avi_fourcc("LIST"), avi_fourcc("strl"));
    const size_t strh = h.open(avi_fourcc("strh"));
    h.u32(avi_fourcc("auds")), h.u32(0), h.u32(0), h.u16(0), h.u16(0), h.u32(0);
    // Coded sound: the caller's scale, rate and block_align go into strh, each chunk counts as one
    // unit of length, and strf is a WAVEFORMATEX with zero bits per sample and no extra bytes.
    if (s.format_tag != 1) {
        h.u32(s.scale), h.u32(s.rate), h.u32(0), h.u32(static_cast<uint32_t>(s.chunks.size()));
        h.u32(0), h.u32(0xFFFFFFFF), h.u32(s.block_align), h.u16(0), h.u16(0), h.u16(0), h.u16(0);
        h.close(strh);
        const size_t strf = h.open(avi_fourcc("strf"));
        h.u16(s.format_tag), h.u16(s.channels), h.u32(s.rate), h.u32(s.bytes_per_second),
            h.u16(s.block_align);
        h.u16(0), h.u16(0);
        h.close(strf);
        h.close(strl);
        return;
    }
    // PCM: scale is the block size and rate the byte rate, so rate over scale is the sample rate,
    // and length counts sample frames. For mono 16-bit at 8000 Hz, scale is 2, rate 16000, and
    // length is the total bytes over 2.
    h.u32(align), h.u32(s.rate * align), h.u32(0), h.u32(static_cast<uint32_t>(bytes / align));
    h.u32(0), h.u32(0xFFFFFFFF), h.u32(align), h.u16(0), h.u16(0), h.u16(0), h.u16(0);
    h.close(strh);
    const size_t strf = h.open(avi_fourcc("strf"));
    h.u16(1), h.u16(s.channels), h.u32(s.rate), h.u32(s.rate * align), h.u16(align), h.u16(s.bits);
    h.close(strf);
    h.close(strl);
}

}  // namespace

void write_avi(const std::string& path, const AviVideoSpec& v, const AviSoundSpec* sound,
               const AviWriteOptions& o) {
    const bool odml = o.index == AviIndex::odml;
    // Splitting needs OpenDML, a gap and at least two frames. It adds a second standard index for
    // the last frame, so the super index gets two entries.
    const bool split = odml && o.gap_before_last > 0 && v.frames.size() > 1;
    const uint32_t ix_count = odml ? (split ? 2 : 1) : 0;
    const uint32_t height = static_cast<uint32_t>(v.height < 0 ? -v.height : v.height);

    Bytes f;
    const size_t riff = f.open(avi_fourcc("RIFF"), avi_fourcc("AVI "));
    const size_t hdrl = f.open(avi_fourcc("LIST"), avi_fourcc("hdrl"));
    const size_t avih = f.open(avi_fourcc("avih"));
    // Microseconds per frame, e.g. 1000000 * 1 / 15 = 66666; 0x10 is the has-index flag.
    f.u32(1000000 * v.scale / v.rate), f.u32(0), f.u32(0), f.u32(0x10);
    f.u32(static_cast<uint32_t>(v.frames.size())), f.u32(0), f.u32(sound ? 2 : 1), f.u32(0);
    f.u32(static_cast<uint32_t>(v.width)), f.u32(height), f.u32(0), f.u32(0), f.u32(0), f.u32(0);
    f.close(avih);
    // Counts forward over what video_headers is about to write: the strl list header, strh, strf
    // with its colour table, the indx header and its 24 bytes of fields. It holds only while those
    // sizes match the ones written there.
    const size_t indx_at =
        f.b.size() + 12 + 8 + 56 + 8 + 40 + v.colours.size() + 8 + 24;  // first super entry
    video_headers(f, v, ix_count);
    if (sound) sound_headers(f, *sound);
    f.close(hdrl);

    const size_t movi = f.open(avi_fourcc("LIST"), avi_fourcc("movi"));
    // idx1 offsets are measured from the movi type word, so the first chunk, written right after
    // it, has offset 4.
    const size_t movi_type = movi + 4;
    struct Idx1 {
        uint32_t id, flags, offset, size;
    };
    std::vector<Idx1> idx1;
    std::vector<Placed> first, last;
    const size_t in_first = split ? v.frames.size() - 1 : v.frames.size();
    for (size_t i = 0; i < in_first; ++i) {
        // Frames past the end of key are key frames.
        const bool key = i >= v.key.size() || v.key[i];
        idx1.push_back({avi_fourcc("00dc"), key ? 0x10u : 0u, static_cast<uint32_t>(f.b.size() - movi_type),
                        static_cast<uint32_t>(v.frames[i].size())});
        first.push_back({f.b.size() + 8, static_cast<uint32_t>(v.frames[i].size()), key});
        f.chunk(avi_fourcc("00dc"), v.frames[i]);
        // Sound chunks past the frames written here are dropped, including the last frame's chunk
        // when the file is split.
        if (sound && i < sound->chunks.size()) {
            idx1.push_back({avi_fourcc("01wb"), 0x10, static_cast<uint32_t>(f.b.size() - movi_type),
                            static_cast<uint32_t>(sound->chunks[i].size())});
            f.chunk(avi_fourcc("01wb"), sound->chunks[i]);
        }
    }
    std::vector<std::pair<uint64_t, uint32_t>> ix_places;
    if (odml) {
        // Records where the ix00 header starts and how large it is, for the super index patch
        // below.
        ix_places.push_back({f.b.size(), index_bytes(first.size())});
        standard_index(f, first, 0);
    }
    f.close(movi);
    if (o.index == AviIndex::idx1 || o.index == AviIndex::idx1_absolute) {
        const size_t at = f.open(avi_fourcc("idx1"));
        // idx1_absolute adds the movi type word's position, so each offset becomes an absolute
        // file position.
        const uint32_t base = o.index == AviIndex::idx1_absolute ? static_cast<uint32_t>(movi_type) : 0;
        for (const Idx1& e : idx1) f.u32(e.id), f.u32(e.flags), f.u32(e.offset + base), f.u32(e.size);
        f.close(at);
    }
    f.close(riff);

    // The second RIFF: a sparse gap, then the last frame and its index.
    Bytes tail_head, tail;
    uint64_t tail_at = 0;
    if (split) {
        const uint64_t avix = f.b.size();
        const std::vector<uint8_t>& frame = v.frames.back();
        // The second RIFF starts where the first ends. The last frame follows the RIFF, LIST and
        // JUNK headers (12, 12 and 8 bytes) and then the gap.
        const uint64_t junk_data = avix + 12 + 12 + 8;
        tail_at = junk_data + o.gap_before_last;
        last.push_back({tail_at + 8, static_cast<uint32_t>(frame.size()), true});
        // tail is built from position 0 but lands at tail_at, so positions within it are shifted
        // by tail_at.
        tail.chunk(avi_fourcc("00dc"), frame);
        ix_places.push_back({tail_at + tail.b.size(), index_bytes(1)});
        standard_index(tail, last, 0);
        // movi holds its type word, the JUNK header, the gap and the tail; the RIFF adds its own
        // type word and the LIST header.
        const uint64_t movi_size = 4 + 8 + o.gap_before_last + tail.b.size();
        tail_head.u32(avi_fourcc("RIFF")), tail_head.u32(static_cast<uint32_t>(4 + 8 + movi_size));
        tail_head.u32(avi_fourcc("AVIX"));
        tail_head.u32(avi_fourcc("LIST")), tail_head.u32(static_cast<uint32_t>(movi_size)),
            tail_head.u32(avi_fourcc("movi"));
        tail_head.u32(avi_fourcc("JUNK")), tail_head.u32(static_cast<uint32_t>(o.gap_before_last));
    }
    for (size_t i = 0; i < ix_places.size(); ++i) {
        const size_t e = indx_at + i * 16;
        f.set32(e, static_cast<uint32_t>(ix_places[i].first));
        f.set32(e + 4, static_cast<uint32_t>(ix_places[i].first >> 32));
        f.set32(e + 8, ix_places[i].second);
        // Each entry's duration is the frame count of the first standard index, or 1 for the
        // split-off last frame.
        f.set32(e + 12, i + 1 < ix_places.size() || !split ? static_cast<uint32_t>(first.size()) : 1u);
    }
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(f.b.data()), static_cast<std::streamsize>(f.b.size()));
    // tail_head ends right where the gap begins. Seeking to tail_at leaves the gap unwritten, so
    // it reads back as zeros.
    if (split) {
        out.write(reinterpret_cast<const char*>(tail_head.b.data()),
                  static_cast<std::streamsize>(tail_head.b.size()));
        out.seekp(static_cast<std::streamoff>(tail_at));
        out.write(reinterpret_cast<const char*>(tail.b.data()), static_cast<std::streamsize>(tail.b.size()));
    }
}

}  // namespace fwtest
