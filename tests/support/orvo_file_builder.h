// Writes Orvo container files byte by byte for the reader tests: header, the
// three track tables, the frame index and the given frame packets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fwtest {

struct OrvoFileSpec {
    char revision = 'i';
    uint32_t width = 16, height = 16;
    uint32_t rate_num = 25, rate_div = 1;
    uint32_t video_flags = 0;
    uint32_t capacity = 0;  // 0: as many entries as packets
    std::vector<uint32_t> track_max, track_format, track_id;
    std::vector<std::vector<uint8_t>> packets;  // each padded to a multiple of 4
    std::vector<bool> key;                      // per packet; missing entries are key frames
};

inline void put_u32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

inline void push_u32(std::vector<uint8_t>& out, uint32_t v) {
    out.resize(out.size() + 4);
    put_u32(out, out.size() - 4, v);
}

inline uint32_t get_u32(const std::vector<uint8_t>& in, size_t at) {
    return uint32_t{in[at]} | uint32_t{in[at + 1]} << 8 | uint32_t{in[at + 2]} << 16 | uint32_t{in[at + 3]} << 24;
}

std::vector<uint8_t> build_orvo(const OrvoFileSpec& spec);

// A packet of n bytes whose words count up from `seed` (recognisable contents).
std::vector<uint8_t> counting_packet(uint32_t n, uint32_t seed);

void write_file(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace fwtest
