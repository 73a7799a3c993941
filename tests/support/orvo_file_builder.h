// Writes Orvo container files byte by byte for the reader tests: header, the
// three track tables, the frame index and the given frame packets.
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fwtest {

// Describes one file for build_orvo; the defaults give a 16x16 file at 25/1 with no tracks and no
// packets.
struct OrvoFileSpec {
    char revision = 'i';
    uint32_t width = 16, height = 16;
    uint32_t rate_num = 25, rate_div = 1;
    uint32_t video_flags = 0;
    uint32_t capacity = 0;  // 0: as many entries as packets
    // Per-track tables: the size of track_format sets the track count. Missing track_max entries
    // are written as 0, and missing ids as the 1-based track number.
    std::vector<uint32_t> track_max, track_format, track_id;
    std::vector<std::vector<uint8_t>> packets;  // each padded to a multiple of 4
    std::vector<bool> key;                      // per packet; missing entries are key frames
};

// Stores v little-endian at out[at] to out[at + 3]; those bytes must already exist.
inline void put_u32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Appends v as four little-endian bytes.
inline void push_u32(std::vector<uint8_t>& out, uint32_t v) {
    out.resize(out.size() + 4);
    put_u32(out, out.size() - 4, v);
}

// Reads the little-endian word at at, the inverse of put_u32.
inline uint32_t get_u32(const std::vector<uint8_t>& in, size_t at) {
    return uint32_t{in[at]} | uint32_t{in[at + 1]} << 8 | uint32_t{in[at + 2]} << 16 |
           uint32_t{in[at + 3]} << 24;
}

// After the magic and revision byte, the header words are: size minus 8, frame count, largest
// padded packet, capacity, width, height, rate numerator and divisor, video flags and track count.
// They are written last because size and largest depend on the packets. Packets keep their order
// and are zero-padded to a multiple of 4, so a 5-byte packet takes 8.
inline std::vector<uint8_t> build_orvo(const OrvoFileSpec& spec) {
    const auto frames = static_cast<uint32_t>(spec.packets.size());
    const uint32_t capacity = spec.capacity ? spec.capacity : frames;
    const auto tracks = static_cast<uint32_t>(spec.track_format.size());
    std::vector<uint8_t> out(44);
    out[0] = 'O';
    out[1] = 'R';
    out[2] = 'V';
    out[3] = static_cast<uint8_t>(spec.revision);
    for (uint32_t i = 0; i < tracks; ++i) push_u32(out, i < spec.track_max.size() ? spec.track_max[i] : 0);
    for (uint32_t i = 0; i < tracks; ++i) push_u32(out, spec.track_format[i]);
    for (uint32_t i = 0; i < tracks; ++i) push_u32(out, i < spec.track_id.size() ? spec.track_id[i] : i + 1);
    const size_t index_at = out.size();
    out.resize(out.size() + 4 * (size_t{capacity} + 1));
    uint32_t largest = 0;
    for (uint32_t k = 0; k < frames; ++k) {
        const bool key = k >= spec.key.size() || spec.key[k];
        put_u32(out, index_at + 4 * k, static_cast<uint32_t>(out.size()) | (key ? 1u : 0u));
        std::vector<uint8_t> packet = spec.packets[k];
        packet.resize((packet.size() + 3) & ~size_t{3});
        largest = std::max(largest, static_cast<uint32_t>(packet.size()));
        out.insert(out.end(), packet.begin(), packet.end());
    }
    put_u32(out, index_at + 4 * frames, static_cast<uint32_t>(out.size()));
    put_u32(out, 4, static_cast<uint32_t>(out.size() - 8));
    put_u32(out, 8, frames);
    put_u32(out, 12, largest);
    put_u32(out, 16, capacity);
    put_u32(out, 20, spec.width);
    put_u32(out, 24, spec.height);
    put_u32(out, 28, spec.rate_num);
    put_u32(out, 32, spec.rate_div);
    put_u32(out, 36, spec.video_flags);
    put_u32(out, 40, tracks);
    return out;
}

// A packet of n bytes whose words count up from `seed` (recognisable contents).
inline std::vector<uint8_t> counting_packet(uint32_t n, uint32_t seed) {
    // The trailing n % 4 bytes stay zero.
    std::vector<uint8_t> p(n);
    for (uint32_t i = 0; i + 4 <= n; i += 4) put_u32(p, i, seed + i / 4);
    return p;
}

inline void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Throws if the file could not be opened or written.
    if (!f) throw std::runtime_error("cannot write " + path);
}

}  // namespace fwtest
