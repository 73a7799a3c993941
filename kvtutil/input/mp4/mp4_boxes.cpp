// Walking the box tree: sizes (32-bit, 64-bit, or "to the end") are clamped to
// the parent box, so a damaged size can neither leave the file nor stop the
// walk from advancing.
#include <algorithm>

#include "mp4_file.h"

namespace fw::mp4 {

namespace {

using fw::avi::FileBytes;

constexpr size_t kMaxTracks = 64;
constexpr uint64_t kMaxConfigBytes = 65536;

struct Box {
    uint32_t type = 0;
    uint64_t data = 0, size = 0;  // the payload
    uint64_t end() const { return data + size; }
};

uint32_t be32(FileBytes& f, uint64_t pos, bool& ok) {
    uint8_t b[4];
    if (!f.read(pos, b, 4)) {
        ok = false;
        return 0;
    }
    return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
}

uint64_t be64(FileBytes& f, uint64_t pos, bool& ok) {
    const uint64_t high = be32(f, pos, ok);
    return high << 32 | be32(f, pos + 4, ok);
}

bool box_at(FileBytes& f, uint64_t pos, uint64_t end, Box& b) {
    if (pos >= end || end - pos < 8) return false;
    bool ok = true;
    uint64_t size = be32(f, pos, ok);
    b.type = be32(f, pos + 4, ok);
    uint64_t header = 8;
    if (size == 1) {
        if (end - pos < 16) return false;
        size = be64(f, pos + 8, ok);
        header = 16;
    } else if (size == 0) {
        size = end - pos;
    }
    if (!ok || size < header) return false;
    b.data = pos + header;
    b.size = std::min(size, end - pos) - header;
    return true;
}

// Calls visit(box) for each child of [pos, end).
template <typename Visit>
void children(FileBytes& f, uint64_t pos, uint64_t end, Visit visit) {
    Box b;
    for (; box_at(f, pos, end, b); pos = b.end()) visit(b);
}

struct Tables {
    std::vector<uint32_t> sizes;
    std::vector<uint64_t> chunks;
    struct Run {
        uint32_t first_chunk, per_chunk;
    };
    std::vector<Run> runs;
    std::vector<uint32_t> sync;
    bool has_sync = false;
};

void sample_description(FileBytes& f, const Box& stsd, Track& t) {
    bool ok = true;
    Box entry;
    if (stsd.size < 8 || !box_at(f, stsd.data + 8, stsd.end(), entry)) return;
    t.format = entry.type;
    if (entry.size < 78) return;
    const uint32_t wh = be32(f, entry.data + 24, ok);
    t.width = wh >> 16, t.height = wh & 0xFFFF;
    children(f, entry.data + 78, entry.end(), [&](const Box& b) {
        if (b.type == 0x61766343 && b.size <= kMaxConfigBytes) {  // avcC
            t.config.resize(b.size);
            if (!f.read(b.data, t.config.data(), static_cast<uint32_t>(b.size))) t.config.clear();
        }
    });
}

// A table of `count` entries of `bytes` each, as far as the box holds them.
uint64_t entries(const Box& b, uint64_t header, uint64_t count, uint64_t bytes) {
    return b.size < header ? 0 : std::min(count, (b.size - header) / bytes);
}

void sample_table(FileBytes& f, const Box& stbl, Track& t) {
    Tables tb;
    children(f, stbl.data, stbl.end(), [&](const Box& b) {
        bool ok = true;
        const uint32_t count = b.size >= 8 ? be32(f, b.data + 4, ok) : 0;
        switch (b.type) {
            case 0x73747364: sample_description(f, b, t); break;  // stsd
            case 0x7374737A: {                                     // stsz
                const uint32_t uniform = be32(f, b.data + 4, ok);
                const uint32_t n = b.size >= 12 ? be32(f, b.data + 8, ok) : 0;
                if (uniform) {
                    // Every picture sample takes bytes of the file (at least
                    // a length and a unit header): no more than it can hold.
                    tb.sizes.assign(std::min<uint64_t>(n, f.size() / std::max<uint32_t>(uniform, 8)), uniform);
                } else {
                    for (uint64_t i = 0, m = entries(b, 12, n, 4); i < m && ok; ++i)
                        tb.sizes.push_back(be32(f, b.data + 12 + 4 * i, ok));
                }
                break;
            }
            case 0x73747363:  // stsc
                for (uint64_t i = 0, m = entries(b, 8, count, 12); i < m && ok; ++i)
                    tb.runs.push_back({be32(f, b.data + 8 + 12 * i, ok), be32(f, b.data + 12 + 12 * i, ok)});
                break;
            case 0x7374636F:  // stco
                for (uint64_t i = 0, m = entries(b, 8, count, 4); i < m && ok; ++i)
                    tb.chunks.push_back(be32(f, b.data + 8 + 4 * i, ok));
                break;
            case 0x636F3634:  // co64
                for (uint64_t i = 0, m = entries(b, 8, count, 8); i < m && ok; ++i)
                    tb.chunks.push_back(be64(f, b.data + 8 + 8 * i, ok));
                break;
            case 0x73747373:  // stss
                tb.has_sync = true;
                for (uint64_t i = 0, m = entries(b, 8, count, 4); i < m && ok; ++i)
                    tb.sync.push_back(be32(f, b.data + 8 + 4 * i, ok));
                break;
            default: break;
        }
    });
    // Samples chunk by chunk: each run of chunks holds the same number of samples.
    size_t sample = 0;
    for (size_t r = 0; r < tb.runs.size() && sample < tb.sizes.size(); ++r) {
        const uint64_t first = tb.runs[r].first_chunk;
        const uint64_t next = r + 1 < tb.runs.size() ? tb.runs[r + 1].first_chunk : tb.chunks.size() + 1;
        if (first == 0) break;
        for (uint64_t c = first; c < next && c <= tb.chunks.size() && sample < tb.sizes.size(); ++c) {
            uint64_t pos = tb.chunks[c - 1];
            for (uint32_t k = 0; k < tb.runs[r].per_chunk && sample < tb.sizes.size(); ++k, ++sample) {
                t.samples.push_back({pos, tb.sizes[sample], !tb.has_sync});
                pos += tb.sizes[sample];
            }
        }
    }
    for (uint32_t s : tb.sync)
        if (s >= 1 && s <= t.samples.size()) t.samples[s - 1].key = true;
}

void media(FileBytes& f, const Box& mdia, Track& t) {
    children(f, mdia.data, mdia.end(), [&](const Box& b) {
        bool ok = true;
        if (b.type == 0x6D646864 && b.size >= 24) {  // mdhd
            const bool v1 = be32(f, b.data, ok) >> 24 == 1;
            t.timescale = be32(f, b.data + (v1 ? 20 : 12), ok);
            t.duration = v1 ? be64(f, b.data + 24, ok) : be32(f, b.data + 16, ok);
        } else if (b.type == 0x68646C72 && b.size >= 12) {  // hdlr
            t.handler = be32(f, b.data + 8, ok);
        } else if (b.type == 0x6D696E66 && t.handler == 0x76696465) {  // minf of a video track
            // Sound tables can hold a sample per audio sample frame: only
            // picture tracks are indexed.
            children(f, b.data, b.end(), [&](const Box& s) {
                if (s.type == 0x7374626C) sample_table(f, s, t);  // stbl
            });
        }
    });
}

}  // namespace

bool parse_movie(FileBytes& f, Movie& movie) {
    bool found = false;
    children(f, 0, f.size(), [&](const Box& top) {
        if (top.type != 0x6D6F6F76 || found) return;  // moov
        found = true;
        children(f, top.data, top.end(), [&](const Box& trak) {
            if (trak.type != 0x7472616B || movie.tracks.size() >= kMaxTracks) return;  // trak
            Track t;
            children(f, trak.data, trak.end(), [&](const Box& b) {
                if (b.type == 0x6D646961) media(f, b, t);  // mdia
            });
            movie.tracks.push_back(std::move(t));
        });
    });
    return found;
}

}  // namespace fw::mp4
