// The RIFF chunk walk of WavParse (a template so that tests can feed it bytes
// from memory).
#pragma once

#include <cstring>

namespace fw::tools {

namespace wav_detail {
inline uint32_t le32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
inline uint32_t le16(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8; }
}  // namespace wav_detail

template <typename ReadAt>
WavStatus WavParse(ReadAt&& read, uint64_t file_size, WavFormat& out) {
    using namespace wav_detail;
    uint8_t riff[12];
    if (file_size < 12 || read(0, riff, 12) != 12 || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0) {
        return WavStatus::kNotWave;
    }
    // The RIFF size is often wrong in files written by streaming programs; the
    // walk is bounded by the file itself.
    bool have_format = false, have_data = false;
    uint64_t data_at = 0, data_size = 0;
    WavFormat f{};
    for (uint64_t pos = 12; pos + 8 <= file_size;) {
        uint8_t head[8];
        if (read(pos, head, 8) != 8) break;
        const uint64_t size = le32(head + 4);
        const uint64_t body = pos + 8;
        if (!have_format && std::memcmp(head, "fmt ", 4) == 0) {
            uint8_t fmt[16];
            if (size < 16 || body + 16 > file_size || read(body, fmt, 16) != 16) return WavStatus::kNotWave;
            if (le16(fmt) != 1) return WavStatus::kUnsupported;  // PCM only
            f.channels = le16(fmt + 2);
            f.rate = le32(fmt + 4);
            f.bits = le16(fmt + 14);
            have_format = true;
        } else if (!have_data && std::memcmp(head, "data", 4) == 0) {
            data_at = body;
            // A data chunk cut short (or sized 0xFFFFFFFF while streaming)
            // holds what the file holds.
            data_size = size < file_size - body ? size : file_size - body;
            have_data = true;
        }
        if (have_format && have_data) break;
        pos = body + size + (size & 1);  // chunks are padded to even sizes
    }
    if (!have_format) return WavStatus::kNotWave;
    if ((f.channels != 1 && f.channels != 2) || (f.bits != 8 && f.bits != 16) || f.rate == 0 ||
        f.rate > 65535) {
        return WavStatus::kUnsupported;
    }
    if (!have_data) return WavStatus::kNoData;
    f.frame_bytes = f.channels * f.bits / 8;
    f.data_offset = data_at;
    f.data_bytes = data_size - data_size % f.frame_bytes;
    out = f;
    return WavStatus::kOk;
}

}  // namespace fw::tools
