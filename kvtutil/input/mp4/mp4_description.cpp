// The first sample description of a track: picture size and depth, or the
// sound's channels, bits and rate (QuickTime versions 0, 1 and 2 of the sound
// description), and the codec's configuration record.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

#include "mp4_file.h"

namespace fw::mp4 {

using fw::avi::FileBytes;

namespace {

constexpr uint64_t kMaxConfigBytes = 65536;

bool read_box(FileBytes& f, const Box& b, std::vector<uint8_t>& out) {
    if (b.size > kMaxConfigBytes) return false;
    out.resize(b.size);
    if (f.read(b.data, out.data(), static_cast<uint32_t>(b.size))) return true;
    out.clear();
    return false;
}

// An MPEG-4 descriptor: tag, then a length of up to four 7-bit groups.
bool descriptor(std::span<const uint8_t>& d, uint8_t& tag, std::span<const uint8_t>& body) {
    if (d.empty()) return false;
    tag = d[0];
    size_t i = 1;
    uint32_t length = 0;
    for (int k = 0; k < 4; ++k) {
        if (i >= d.size()) return false;
        const uint8_t b = d[i++];
        length = length << 7 | (b & 0x7F);
        if (!(b & 0x80)) break;
    }
    if (length > d.size() - i) return false;
    body = d.subspan(i, length);
    d = d.subspan(i + length);
    return true;
}

// The elementary stream descriptor: object type and decoder-specific
// information.
void elementary_stream(std::span<const uint8_t> esds, Track& t) {
    if (esds.size() < 4) return;
    std::span<const uint8_t> d = esds.subspan(4), es;
    uint8_t tag = 0;
    if (!descriptor(d, tag, es) || tag != 3 || es.size() < 3) return;
    const uint8_t flags = es[2];
    size_t skip = 3 + (flags & 0x80 ? 2 : 0);
    if (flags & 0x40) skip += es.size() > skip ? 1 + es[skip] : es.size();
    if (flags & 0x20) skip += 2;
    if (skip > es.size()) return;
    es = es.subspan(skip);
    std::span<const uint8_t> config;
    while (descriptor(es, tag, config)) {
        if (tag != 4 || config.size() < 13) continue;
        t.object_type = config[0];
        std::span<const uint8_t> inner = config.subspan(13), info;
        while (descriptor(inner, tag, info)) {
            if (tag == 5) t.config.assign(info.begin(), info.end());
        }
        return;
    }
}

// The configuration boxes inside a description (also inside QuickTime's
// 'wave' box of a sound description).
void configuration(FileBytes& f, uint64_t pos, uint64_t end, Track& t) {
    children(f, pos, end, [&](const Box& b) {
        std::vector<uint8_t> bytes;
        switch (b.type) {
            case box_type("avcC"):
            case box_type("hvcC"):
            case box_type("av1C"):
                if (t.config.empty()) read_box(f, b, t.config);
                break;
            case box_type("esds"):
                if (read_box(f, b, bytes)) elementary_stream(bytes, t);
                break;
            case box_type("wave"):
                configuration(f, b.data, b.end(), t);
                break;
            default:
                break;
        }
    });
}

// A colour table stored in the description (colour table id 0): seed, flags,
// the number of entries less one, then per entry its value and 16-bit red,
// green and blue. Returns the bytes it takes, 0 when it does not fit.
uint64_t colour_table(FileBytes& f, uint64_t pos, uint64_t end, Track& t) {
    bool ok = true;
    if (end - pos < 8) return 0;
    const uint64_t count = uint64_t{be16(f, pos + 6, ok)} + 1;
    const uint64_t bytes = 8 + count * 8;
    if (!ok || count > 256 || bytes > end - pos) return 0;
    t.colours.resize(count * 3);
    for (uint64_t i = 0; i < count; ++i)
        for (uint64_t c = 0; c < 3; ++c)
            t.colours[i * 3 + c] = static_cast<uint8_t>(be16(f, pos + 8 + i * 8 + 2 + c * 2, ok) >> 8);
    if (!ok) t.colours.clear();
    return ok ? bytes : 0;
}

void visual(FileBytes& f, const Box& entry, Track& t) {
    bool ok = true;
    if (entry.size < 78) return;
    t.width = be16(f, entry.data + 24, ok);
    t.height = be16(f, entry.data + 26, ok);
    t.depth = be16(f, entry.data + 74, ok);
    const uint32_t table_id = be16(f, entry.data + 76, ok);
    uint64_t extensions = entry.data + 78;
    if (ok && table_id == 0 && t.depth <= 8) extensions += colour_table(f, extensions, entry.end(), t);
    configuration(f, extensions, entry.end(), t);
}

double be_double(FileBytes& f, uint64_t pos, bool& ok) {
    const uint64_t bits = be64(f, pos, ok);
    double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

void sound(FileBytes& f, const Box& entry, Track& t) {
    bool ok = true;
    if (entry.size < 28) return;
    const uint32_t version = be16(f, entry.data + 8, ok);
    t.channels = be16(f, entry.data + 16, ok);
    t.bits = be16(f, entry.data + 18, ok);
    t.rate = be32(f, entry.data + 24, ok) >> 16;
    uint64_t extensions = entry.data + 28;
    if (version == 1) {
        extensions += 16;
    } else if (version == 2 && entry.size >= 64) {
        const double rate = be_double(f, entry.data + 32, ok);
        t.rate = std::isfinite(rate) && rate >= 1 && rate <= 1e6 ? static_cast<uint32_t>(rate) : 0;
        t.channels = be32(f, entry.data + 40, ok);
        t.bits = be32(f, entry.data + 48, ok);
        t.pcm_flags = be32(f, entry.data + 52, ok);
        extensions = entry.data + 64;
    }
    if (!ok) t.channels = t.bits = t.rate = 0;
    // Fixed layouts of the QuickTime PCM kinds.
    switch (t.format) {
        case box_type("in24"):
            t.bits = 24;
            break;
        case box_type("in32"):
        case box_type("fl32"):
            t.bits = 32;
            break;
        case box_type("fl64"):
            t.bits = 64;
            break;
        case box_type("sowt"):
            if (t.bits != 8) t.bits = 16;
            break;
        default:
            break;
    }
    configuration(f, extensions, entry.end(), t);
}

}  // namespace

void sample_description(FileBytes& f, const Box& stsd, Track& t) {
    Box entry;
    if (stsd.size < 8 || !box_at(f, stsd.data + 8, stsd.end(), entry)) return;
    t.format = entry.type;
    if (t.handler == box_type("vide")) visual(f, entry, t);
    if (t.handler == box_type("soun")) sound(f, entry, t);
}

}  // namespace fw::mp4
