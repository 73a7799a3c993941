// A small AVI writer for the reader's tests: one video stream (any
// BITMAPINFOHEADER the test chooses) and an optional PCM sound stream, indexed
// by idx1, by an OpenDML super index, or not at all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fwtest {

struct AviVideoSpec {
    int32_t width = 4, height = 2;  // a negative height: top-down rows
    uint16_t bits = 24;
    uint32_t compression = 0;  // 0 RGB, 1 RLE8, or a fourcc such as 'MJPG'
    uint32_t rate = 15, scale = 1;
    std::vector<uint8_t> colours;  // colour table entries: B, G, R, 0
    std::vector<std::vector<uint8_t>> frames;
    std::vector<bool> key;  // per frame; missing entries are key frames
};

struct AviSoundSpec {
    uint16_t channels = 1, bits = 16;
    uint32_t rate = 8000;
    std::vector<std::vector<uint8_t>> chunks;  // one after each video frame
    // Coded sound (format tag other than 1, PCM): each chunk one block of
    // `scale` sample frames (the stream header's scale over rate), at an
    // average of `bytes_per_second`.
    uint16_t format_tag = 1;
    uint32_t scale = 0, block_align = 0, bytes_per_second = 0;
};

enum class AviIndex { idx1, idx1_absolute, odml, none };

struct AviWriteOptions {
    AviIndex index = AviIndex::idx1;
    // OpenDML only: bytes of sparse JUNK before the last frame, which then
    // lies in a second RIFF ("AVIX") beyond them.
    uint64_t gap_before_last = 0;
};

// Writes the file (sparse where there is a gap).
void write_avi(const std::string& path, const AviVideoSpec& video, const AviSoundSpec* sound = nullptr,
               const AviWriteOptions& options = {});

constexpr uint32_t avi_fourcc(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

}  // namespace fwtest
