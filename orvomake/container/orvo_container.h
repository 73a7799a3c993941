// Writing the Orvo container (its layout is common/format/orvo_format.h): the
// 44-byte header, the three per-track tables, the frame index, the video part
// of a frame packet, and the header update that patches every growing field in
// place so that the file is valid after each update.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/format/orvo_format.h"
#include "orvomake/container/file_writer.h"

namespace fw {

// The fields written once, at creation.
struct OrvoHeaderInfo {
    uint32_t capacity = 0;  // frames announced; the index holds capacity + 1 entries
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t rate_num = 0;
    uint32_t rate_den = 0;
    uint32_t flags = 0;  // video flags word, scaling code included
};

// The track table entries of every track, in track order, wherever the
// caller keeps them (entry i at first + i * stride bytes).
struct OrvoTrackView {
    const OrvoTrackTables* first = nullptr;
    size_t stride = sizeof(OrvoTrackTables);
    uint32_t count = 0;

    OrvoTrackView() = default;
    OrvoTrackView(std::span<const OrvoTrackTables> tables)
        : first(tables.data()), count(static_cast<uint32_t>(tables.size())) {}
    OrvoTrackView(const OrvoTrackTables* f, size_t s, uint32_t n) : first(f), stride(s), count(n) {}

    const OrvoTrackTables& operator[](uint32_t i) const {
        return *reinterpret_cast<const OrvoTrackTables*>(reinterpret_cast<const unsigned char*>(first) +
                                                         i * stride);
    }
};

// The fields patched by a header update.
struct OrvoHeaderPatch {
    uint32_t frame_count = 0;
    uint32_t largest_packet = 0;
    OrvoTrackView tracks;
    std::span<const uint32_t> index;  // capacity + 1 entries
};

// Writes the header (size, count and largest packet 0), the track tables with
// zero maximum sizes, and capacity + 1 zero index entries, at the write
// position (the start of a new file).
[[nodiscard]] bool OrvoWriteCreation(FileWriter& w, const OrvoHeaderInfo& info, OrvoTrackView tracks);

// Patches file size, frame count and largest packet, rewrites the track tables
// and the whole index, then returns to the write position it found.
[[nodiscard]] bool OrvoHeaderUpdate(FileWriter& w, const OrvoHeaderPatch& patch);

// The video part of a frame packet: [A + 4][alpha] when alpha is coded,
// [Y + 4][Y], then [Cr][Cb] unless grayscale. Plane sizes must be multiples
// of 4. `planes` and `bytes` are indexed Y, Cr, Cb, alpha.
[[nodiscard]] bool OrvoWriteVideo(FileWriter& w, uint32_t flags, const uint8_t* const planes[4],
                                  const uint32_t bytes[4]);

// Index bookkeeping of one appended packet: entry k gets the packet's start
// (with the key bit), entry k + 1 the position after it.
inline void OrvoIndexBegin(std::span<uint32_t> index, uint32_t k, uint32_t start, bool key) {
    index[k] = start | (key ? kOrvoKeyBit : 0u);
}
inline void OrvoIndexEnd(std::span<uint32_t> index, uint32_t k, uint32_t end) { index[k + 1] = end; }

}  // namespace fw
