// Taking a Zembra movie apart and putting it together again.
#include "zembra_layout.h"

#include <cstring>

namespace fw::tools {
namespace {

// Header size, offset of the first of the seven sound track words (track t at 72 + 4t), and offset
// of the tree chunk's size word.
constexpr uint32_t kHeaderBytes = 104;
constexpr uint32_t kTrackWords = 72;
constexpr uint32_t kTreeSize = 52;

// The top byte is widened before its shift so bit 31 never lands in a signed int.
uint32_t le32(std::span<const uint8_t> b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t{b[at + 3]} << 24;
}

// Overwrites bytes already present; `out` must hold at + 4 bytes.
void put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// One frame's chunks; false when a length runs past the frame.
bool split_frame(std::span<const uint8_t> data, uint8_t type, LayoutFrame& frame) {
    // Type bit 0 marks a palette chunk, bits 1 to 7 sound tracks 0 to 6; chunks follow in that
    // order and the picture takes the rest.
    size_t at = 0;
    if (type & 1) {
        // The palette's first byte counts 4-byte entries: 3 gives a 12-byte chunk; a count of 0 is
        // refused.
        if (data.empty() || data[0] == 0 || size_t{data[0]} * 4 > data.size()) return false;
        frame.palette = data.subspan(0, size_t{data[0]} * 4);
        at = frame.palette.size();
    }
    for (uint32_t t = 0; t < 7; ++t) {
        if (!(type & (2u << t))) continue;
        if (data.size() - at < 4) return false;
        const uint32_t length = le32(data, at);
        // The length word counts itself, so a length below 4 cannot be a chunk.
        if (length < 4 || length > data.size() - at) return false;
        frame.sound[t] = data.subspan(at, length);
        at += length;
    }
    // The picture may be empty.
    frame.picture = data.subspan(at);
    return true;
}

}  // namespace

uint32_t Layout::word(uint32_t offset) const { return le32(header, offset); }
uint32_t Layout::track_word(uint32_t t) const { return word(kTrackWords + 4 * t); }

// After the header come m size words, m type bytes, the tree chunk and the frames; with 10 frames
// and the ring frame, m is 11 and the tree chunk starts at 104 + 55 = 159.
bool read_layout(std::span<const uint8_t> file, Layout& layout, std::string& error) {
    if (file.size() < kHeaderBytes ||
        (std::memcmp(file.data(), "ZMB2", 4) != 0 && std::memcmp(file.data(), "ZMB4", 4) != 0)) {
        error = "not a Zembra movie";
        return false;
    }
    // Cleared only once the name check passes; a later failure leaves a partly filled layout.
    layout = {};
    layout.header = file.subspan(0, kHeaderBytes);
    layout.frame_count = le32(file, 12);
    const uint64_t m = uint64_t{layout.frame_count} + ((le32(file, 20) & 1) ? 1 : 0);
    const uint64_t tables = kHeaderBytes + 5 * m;
    const uint64_t tree_size = le32(file, kTreeSize);
    // Written as subtractions from the file size so that no sum can overflow.
    if (tables > file.size() || tree_size > file.size() - tables) {
        error = "its frame tables or tree chunk run past the end of the file";
        return false;
    }
    layout.trees = file.subspan(tables, tree_size);
    uint64_t at = tables + tree_size;
    layout.frames.resize(m);
    for (uint64_t k = 0; k < m; ++k) {
        // The low two bits of each size word are ignored, so frame sizes are read as multiples of
        // 4.
        const uint32_t size = le32(file, kHeaderBytes + 4 * k) & ~3u;
        const uint8_t type = file[kHeaderBytes + 4 * m + k];
        if (size > file.size() - at) {
            error = "frame " + std::to_string(k + 1) + " runs past the end of the file";
            return false;
        }
        if (!split_frame(file.subspan(at, size), type, layout.frames[k])) {
            error = "a chunk of frame " + std::to_string(k + 1) + " runs past the end of its frame";
            return false;
        }
        at += size;
    }
    return true;
}

// Track t must be below 7; its old chunks are always dropped and the new ones come only from
// `chunks`.
std::vector<uint8_t> write_layout(const Layout& layout, uint32_t t, uint32_t track_word,
                                  std::span<const std::vector<uint8_t>> chunks) {
    const size_t m = layout.frames.size();
    std::vector<uint8_t> out(layout.header.begin(), layout.header.end());
    put32(out, kTrackWords + 4 * t, track_word);
    // Makes zeroed room for the size words and type bytes that each frame fills in below.
    out.resize(kHeaderBytes + 5 * m);
    out.insert(out.end(), layout.trees.begin(), layout.trees.end());
    for (size_t k = 0; k < m; ++k) {
        const LayoutFrame& f = layout.frames[k];
        const size_t start = out.size();
        uint8_t type = f.palette.empty() ? 0 : 1;
        out.insert(out.end(), f.palette.begin(), f.palette.end());
        for (uint32_t s = 0; s < 7; ++s) {
            std::span<const uint8_t> chunk;
            if (s == t) {
                // Frames past the end of `chunks` get no chunk for track t.
                if (track_word && k < chunks.size()) chunk = chunks[k];
            } else if (f.sound[s]) {
                chunk = *f.sound[s];
            }
            // An empty chunk sets no type bit, so the frame carries no chunk for that track.
            if (chunk.empty()) continue;
            type |= static_cast<uint8_t>(2u << s);
            out.insert(out.end(), chunk.begin(), chunk.end());
        }
        out.insert(out.end(), f.picture.begin(), f.picture.end());
        while ((out.size() - start) % 4) out.push_back(0);
        put32(out, kHeaderBytes + 4 * k, static_cast<uint32_t>(out.size() - start));
        out[kHeaderBytes + 4 * m + k] = type;
    }
    return out;
}

}  // namespace fw::tools
