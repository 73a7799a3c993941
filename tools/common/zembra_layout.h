// A Zembra movie taken apart into its pieces (header, tree chunk, and per
// frame its palette chunk, sound chunks and picture bytes) and put together
// again with one sound track replaced, added or removed. Every size, count
// and chunk length of the input is checked.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace fw::tools {

struct LayoutFrame {
    std::span<const uint8_t> palette;                              // whole chunk, or empty
    std::array<std::optional<std::span<const uint8_t>>, 7> sound;  // whole chunks, length word included
    std::span<const uint8_t> picture;                              // to the end of the frame
};

struct Layout {
    std::span<const uint8_t> header;  // the 104 header bytes
    uint32_t frame_count = 0;         // n, without the ring frame
    std::span<const uint8_t> trees;
    std::vector<LayoutFrame> frames;  // m = n (+ 1 with the ring frame)
    uint32_t track_word(uint32_t t) const;
    uint32_t word(uint32_t offset) const;
};

// Takes the movie that fills `file` apart. False with the reason in `error`
// when it is not a Zembra movie or any size, count or length does not fit.
bool read_layout(std::span<const uint8_t> file, Layout& layout, std::string& error);

// The movie again, with track t's word set to `track_word` and its chunks
// replaced by `chunks` (per frame the whole chunk with its length word;
// empty: none). track_word 0 removes the track.
std::vector<uint8_t> write_layout(const Layout& layout, uint32_t t, uint32_t track_word,
                                  std::span<const std::vector<uint8_t>> chunks);

}  // namespace fw::tools
