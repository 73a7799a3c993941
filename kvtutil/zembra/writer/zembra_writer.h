// Writing Zembra movies: the file layout, the tree chunk built from the
// statistics of every frame, palette chunks, sound chunks and picture
// bitstreams. The writer codes what it is given exactly; choosing the block
// codings is the caller's business (see picture_coder.h).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace fw::zembra {

// One code of a picture bitstream: a value of one of the four value trees
// (map, colour, full, type), or raw bits (the full-block mode bits).
struct PictureCode {
    static constexpr uint8_t kRawBits = 4;
    uint8_t tree;   // 0..3, or kRawBits
    uint8_t width;  // bits, for raw codes
    uint16_t value;
};

// A sound chunk's data after its length word: PCM for an uncompressed track;
// the unpacked count and the coded data for a compressed one. Delta-coded
// data may also be left to the writer (pcm set, data empty).
struct SoundChunk {
    std::vector<uint8_t> data;
    std::vector<uint8_t> pcm;          // with data empty: delta-code these samples
    uint32_t quality = 0;              // delta coding quality, 0 = lossless
    std::optional<uint32_t> unpacked;  // the count to store instead of pcm.size()
};

struct FrameSpec {
    std::vector<uint8_t> palette_chunk;  // whole chunk with its length byte; empty: none
    std::array<std::optional<SoundChunk>, 7> sound;
    std::vector<PictureCode> picture;
    std::vector<uint8_t> trailing;  // extra bytes after the picture (ignored by readers)
};

struct MovieSpec {
    bool magic4 = false;
    uint32_t width = 0;
    uint32_t coded_height = 0;
    int32_t period = 40;
    uint32_t flags = 0;  // ZEMB_RING_FRAME, ZEMB_INTERLACED, ZEMB_DOUBLED
    std::array<uint32_t, 7> track_info{};
    std::array<uint32_t, 7> tracks{};
    uint32_t reserved = 0;
    // Leading bytes before the movie (a movie stored inside another file).
    uint32_t lead_bytes = 0;
};

// Writes the movie: frames[0 .. n) then, with ZEMB_RING_FRAME, the ring frame
// as the last entry. Returns false when the file cannot be written or a tree
// cannot be built.
bool write_zembra(const char* path, const MovieSpec& movie, std::span<const FrameSpec> frames);

// Palette chunk that turns old_palette into new_palette (768 bytes each, the
// new one made of 6-bit colours v * 4 + v / 16): runs of unchanged entries,
// runs found in the old palette, and literal colours.
std::vector<uint8_t> palette_chunk(std::span<const uint8_t> old_palette,
                                   std::span<const uint8_t> new_palette);

// A palette entry's 8-bit value from its 6-bit one.
inline uint8_t expand_colour6(uint32_t v) { return static_cast<uint8_t>((v & 63) * 4 + (v & 63) / 16); }

}  // namespace fw::zembra
