/*
 * Builds Orvo container images in memory and writes them to disk. build_orvo lays out a 44-byte
 * little-endian header, three per-track word tables, a frame index and the padded packets, then
 * fills in the header once the packet sizes are known. counting_packet makes packets whose
 * contents can be recognised, and write_file stores the bytes.
 */
#include "tests/support/orvo_file_builder.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace fwtest {

std::vector<uint8_t> build_orvo(const OrvoFileSpec& spec) {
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
        // Each index entry holds its packet's file offset, with bit 0 as the key flag. Offsets
        // stay multiples of 4 because every earlier part and every padded packet is, so that bit
        // is free.
        put_u32(out, index_at + 4 * k, static_cast<uint32_t>(out.size()) | (key ? 1u : 0u));
        std::vector<uint8_t> packet = spec.packets[k];
        packet.resize((packet.size() + 3) & ~size_t{3});
        largest = std::max(largest, static_cast<uint32_t>(packet.size()));
        out.insert(out.end(), packet.begin(), packet.end());
    }
    // The entry after the last packet holds the end offset; slots beyond it stay zero when
    // capacity exceeds the packet count.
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

std::vector<uint8_t> counting_packet(uint32_t n, uint32_t seed) {
    std::vector<uint8_t> p(n);
    for (uint32_t i = 0; i + 4 <= n; i += 4) put_u32(p, i, seed + i / 4);
    return p;
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!f) throw std::runtime_error("cannot write " + path);
}

}  // namespace fwtest
