// A small, independent reader of Orvo files for the tests: it takes the file
// apart by the layout alone (header, track tables, index, packets) so that the
// writer's output can be checked field by field.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fwtest {

inline std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    if (at + 4 > b.size()) return 0xDEADBEEFu;
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}

struct OrvoPacketParts {
    uint32_t start = 0, end = 0;
    bool key = false;
    std::vector<uint8_t> alpha, y, cr, cb;  // plane bitstreams as framed in the packet
    bool framing_ok = false;                // the length fields fit the packet exactly
};

struct OrvoReadBack {
    std::vector<uint8_t> bytes;
    uint32_t magic = 0, size_field = 0, frames = 0, largest = 0, capacity = 0;
    uint32_t width = 0, height = 0, rate_num = 0, rate_den = 0, flags = 0, tracks = 0;
    std::vector<uint32_t> max_decoded, formats, ids, index;
    std::vector<OrvoPacketParts> packets;  // one per stored frame (no audio tracks)

    bool grayscale() const { return flags & 0x00020000u; }
    bool alpha() const { return flags & 0x00100000u; }
};

inline OrvoReadBack read_orvo(const std::string& path) {
    OrvoReadBack r;
    r.bytes = read_file(path);
    const auto& b = r.bytes;
    uint32_t* fields[11] = {&r.magic,  &r.size_field, &r.frames,   &r.largest, &r.capacity, &r.width,
                            &r.height, &r.rate_num,   &r.rate_den, &r.flags,   &r.tracks};
    for (size_t i = 0; i < 11; ++i) *fields[i] = le32(b, 4 * i);
    size_t at = 44;
    for (auto* table : {&r.max_decoded, &r.formats, &r.ids})
        for (uint32_t t = 0; t < r.tracks && at < b.size(); ++t, at += 4) table->push_back(le32(b, at));
    for (uint64_t i = 0; i <= r.capacity && at < b.size(); ++i, at += 4) r.index.push_back(le32(b, at));
    if (r.tracks != 0 || r.index.size() != uint64_t{r.capacity} + 1 || r.frames > r.capacity) return r;
    for (uint32_t k = 0; k < r.frames; ++k) {
        OrvoPacketParts p;
        p.start = r.index[k] & ~1u;
        p.key = r.index[k] & 1u;
        p.end = r.index[k + 1] & ~1u;
        if (p.end < p.start || p.end > b.size()) {
            r.packets.push_back(p);
            continue;
        }
        size_t pos = p.start;
        auto take = [&](std::vector<uint8_t>& dst, size_t n) {
            if (pos + n > p.end) return false;
            dst.assign(b.begin() + pos, b.begin() + pos + n);
            pos += n;
            return true;
        };
        bool ok = true;
        if (r.alpha()) {
            const uint32_t a4 = le32(b, pos);
            pos += 4;
            ok = a4 >= 4 && take(p.alpha, a4 - 4);
        }
        if (ok) {
            const uint32_t y4 = le32(b, pos);
            pos += 4;
            ok = y4 >= 4 && take(p.y, y4 - 4);
        }
        if (ok && !r.grayscale()) {
            // Cr and Cb carry no lengths; the tests split them in the middle of
            // what is left only when the writer made them the same size.
            const size_t rest = p.end - pos;
            ok = take(p.cr, rest / 2) && take(p.cb, rest - rest / 2);
        }
        p.framing_ok = ok && pos == p.end;
        r.packets.push_back(p);
    }
    return r;
}

}  // namespace fwtest
